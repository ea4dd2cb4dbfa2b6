/*
 * Turns an ONNX face net into a flat list of steps over one float arena and runs them on the
 * calling thread. Building loads the net through OpenCV while the parameters of its layers are
 * recorded, lowers the layers into steps, fuses residual blocks, then gives each buffer its place;
 * a layer the kernels here don't take ends in a null result with a reason. The order matters:
 * lowering reads nodes by rising id, fusing needs one writer per buffer, and placing merges
 * buffers. Afterwards run() only reads the plan and keeps its intermediate floats in the thread's
 * arena.
 */
#include "camera/blaze_face_graph.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/dnn/all_layers.hpp>
#include <opencv2/dnn/layer.hpp>

#include "camera/blaze_face_kernels.h"
#include "camera/blaze_face_layers.h"

namespace vertavo {

namespace {

using cv::dnn::LayerParams;
using cv::dnn::MatShape;

// Buffers start on cache lines.
constexpr std::size_t kAlignFloats = 16;
// The widest tile of the convolution kernels, in floats: what they may read past a row's end.
constexpr int kTileWidth = 32;

// The parameters of every layer made while a net is built, by the layer made: OpenCV's layers
// keep most of theirs private.
struct Recording {
    // Keyed by the layer's address, so a look-up means something only while that layer lives;
    // build() does its look-ups while it still holds the net.
    std::map<const cv::dnn::Layer*, LayerParams> params;
};

// The factory takes plain functions, which can carry no state, so the place to record into travels
// through this variable. It is per thread: the layers must be made on the thread that constructed
// the Recorders. Null means nothing is recorded.
thread_local Recording* recording = nullptr;

// Each instantiation is an ordinary function with the factory's signature, so one template serves
// as the maker of ten layer types.
template <typename Layer>
cv::Ptr<cv::dnn::Layer> recordLayer(LayerParams& params) {
    cv::Ptr<cv::dnn::Layer> layer = Layer::create(params);
    // Copying the parameters copies cv::Mat headers, so the recorded weights share their data with
    // the blobs given to the layer.
    if (recording != nullptr) {
        recording->params[layer.get()] = params;
    }
    return layer;
}

// OpenCV's makers of the layer types the models hold, recording what they make, for as long as
// this lives. Each stands above whatever maker is registered for its type and gives it back.
class Recorders {
  public:
    // The target is set before the first maker is registered, so a layer made through one of them
    // already has somewhere to record.
    explicit Recorders(Recording& into) {
        recording = &into;
        add("Convolution", recordLayer<cv::dnn::ConvolutionLayer>);
        add("Eltwise", recordLayer<cv::dnn::EltwiseLayer>);
        add("Pooling", recordLayer<cv::dnn::PoolingLayer>);
        add("Padding", recordLayer<cv::dnn::PaddingLayer>);
        add("Concat", recordLayer<cv::dnn::ConcatLayer>);
        add("Const", recordLayer<cv::dnn::ConstLayer>);
        add("Permute", recordLayer<cv::dnn::PermuteLayer>);
        add("Reshape", recordLayer<cv::dnn::ReshapeLayer>);
        add("Identity", recordLayer<cv::dnn::BlankLayer>);
        add("ReLU", recordLayer<cv::dnn::ReLULayer>);
    }
    // Makers come off in the reverse of the order they went on, which leaves the factory's stack
    // for each type as it was found. The pointer is cleared as well, since the Recording may go
    // away soon after.
    ~Recorders() {
        for (auto it = types_.rbegin(); it != types_.rend(); ++it) {
            cv::dnn::LayerFactory::unregisterLayer(*it);
        }
        recording = nullptr;
    }
    // A copy would unregister the same types a second time and take away makers that were there
    // before.
    Recorders(const Recorders&) = delete;
    Recorders& operator=(const Recorders&) = delete;

  private:
    void add(const char* type, cv::dnn::LayerFactory::Constructor maker) {
        cv::dnn::LayerFactory::registerLayer(type, maker);
        // Noted once the registration is done, so the destructor takes back just what was put in.
        types_.emplace_back(type);
    }
    std::vector<cv::String> types_;
};

// One layer of the parsed net.
struct Node {
    std::string name;
    std::string type;
    // Copied from the recording; the checks in Lowering read it instead of asking the layer for
    // fields it does not expose.
    LayerParams params;
    // Keeps the layer alive after build() has let go of the net, since lowering still casts it to
    // read kernels, strides and pads.
    cv::Ptr<cv::dnn::Layer> layer;
    // Node ids in the order the layer takes its inputs; 0 is the net's own input.
    std::vector<int> inputs;
    // Ids of the nodes that read this one, once per read: a sum of a node with itself is listed
    // twice, so the tests for a single consumer fail for it.
    std::vector<int> consumers;
    MatShape shape;  // of its one output
};

// Why a net is not ours to run; loading falls back to OpenCV with it.
struct Refusal {
    std::string reason;
};

// Names the layer in the reason. Thrown through the whole lowering and caught in build(), which
// turns it into a null result.
[[noreturn]] void refuse(const Node& node, const std::string& why) {
    throw Refusal{node.type + " layer " + node.name + ": " + why};
}

// A missing key gives an empty list and a single number a list of one, so callers can settle both
// by comparing with the list they expect.
std::vector<int> intList(const LayerParams& params, const char* key) {
    std::vector<int> values;
    if (!params.has(key)) {
        return values;
    }
    const cv::dnn::DictValue& v = params.get(key);
    for (int i = 0; i < v.size(); ++i) {
        values.push_back(v.get<int>(i));
    }
    return values;
}

std::string lowerCase(std::string text) {
    // Takes unsigned char because std::tolower is undefined for negative values, which a plain
    // char may hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Demands exactly two values, height and width: a one-dimensional {3} or a three-dimensional {3,
// 3, 3} does not pass for 3.
bool all(const std::vector<std::size_t>& values, std::size_t value) {
    return values.size() == 2 && values[0] == value && values[1] == value;
}

std::size_t aligned(std::size_t floats) {
    // Rounds up to a multiple of 16: 0 stays 0, 16 stays 16 and 17 becomes 32.
    return (floats + kAlignFloats - 1) / kAlignFloats * kAlignFloats;
}

// A value an executed step writes or reads: `stored` channel planes of height x width in a
// buffer, and zeros for the planes up to `channels` (a channel padding nobody writes).
struct Value {
    // Index into Plan::buffers. Several values may name the same buffer: a value and its channel
    // paddings from the start, and more once placeBuffers() has run.
    int buffer = -1;
    int channels = 0;
    // At most `channels`. A reader that uses the planes beyond it would read floats belonging to
    // nobody, so fullValue() refuses such values and the sum handles them apart.
    int stored = 0;
    int height = 0;
    int width = 0;
    // Widened before multiplying, so offsets such as c * plane() are computed in pointer-sized
    // arithmetic.
    [[nodiscard]] std::ptrdiff_t plane() const {
        return static_cast<std::ptrdiff_t>(height) * width;
    }
};

struct Buffer {
    // Set at once for scratch buffers; for buffers of values it stays 0 until placeBuffers() takes
    // the size of the largest value in them.
    std::size_t floats = 0;
    // Stays -1 for a buffer no step touches, which then gets no place in the arena.
    int first = -1;  // the step that writes it first
    int last = -1;   // the step that reads it last
    // In floats from the start of the arena.
    std::size_t offset = 0;
};

// Lowering makes the kinds down to `output`; the two block kinds come from fuseBlocks() alone.
enum class Kind {
    inputConvolution,  // the 5x5 stride-2 convolution over the padded picture
    depthwise,         // 3x3, stride 1, one row and column of zeros around
    depthwiseStride2,  // 3x3, stride 2, zeros as the pads say
    pointwise,         // 1x1
    sum,               // of two values, the planes one lacks taken as zeros
    maxPool,           // 2x2, stride 2
    output,            // a value's planes transposed into one of the net's outputs
    // A residual block, band of rows by band: depth-wise 3x3, 1x1, the sum with the block's input
    // (padded with zero channels), in place over the input where nothing reads it after.
    block,
    // A stride-2 one: depth-wise 3x3 at stride 2, 1x1, the sum with the input max-pooled.
    strideTwoBlock,
};

struct Step {
    Kind kind = Kind::sum;
    // Empty for the input convolution, which reads the picture instead of a value.
    std::vector<int> inputs;  // values
    int output = -1;          // a value, or the index of the net's output
    // Shares its data with the recorded blob by reference count, so the weights live as long as
    // the plan. A depth-wise step has 9 floats per channel.
    cv::Mat weights;
    // One per output channel, zeros where the layer has no bias, so the kernels need no case
    // without one.
    std::vector<float> bias;
    // Negative results become 0 as they are written; a ReLU folded by takeRelu() sets it.
    bool relu = false;
    // The bottom and right pads are not kept, as the output's height and width already imply them.
    // A stride-1 depth-wise step leaves both fields 0: its kernel has one row and column of zeros
    // built in.
    int padTop = 0;
    int padLeft = 0;
    int scratch = -1;  // a buffer of the step's own: the input convolution's rows, a block's bands
    // A block's 1x1 convolution (its depth-wise one is in weights and bias), and the output rows
    // it computes at a time.
    cv::Mat pointwiseWeights;
    std::vector<float> pointwiseBias;
    // Between 1 and the output's height; the last band of a run may be shorter.
    int bandRows = 0;
};

// The pixels a block's band of rows holds at least: its planes in the fast caches.
constexpr int kBandPixels = 512;

// How far a row of the input convolution's split rows reaches.
int splitRowFloats(int outWidth) {
    // Rounds up to whole tiles and adds 2, because the last tap of a kernel row starts two floats
    // along its half row. A width of 128 gives 130 floats, a width of 12 gives 34.
    return (outWidth + kTileWidth - 1) / kTileWidth * kTileWidth + 2;
}

// The calling thread's arena: it grows to the largest net run on the thread and stays.
struct Arena {
    // Holds nothing from one run to the next: a run treats it as blank memory.
    std::unique_ptr<float[]> floats;
    std::size_t size = 0;
};

// Made on a thread's first use and freed when that thread ends.
Arena& threadArena() {
    thread_local Arena arena;
    return arena;
}

// The pointer holds until a larger request on the same thread replaces the block, so it is fetched
// anew for each run and not stored.
float* arenaOf(std::size_t floats) {
    Arena& arena = threadArena();
    if (arena.size < floats) {
        // The old block is freed before the new one is made, so the two never take up memory
        // together. Its contents are lost, which is fine between runs.
        arena.floats.reset();
        // The floats are left uninitialised; each step has to write whatever a later step reads,
        // including the zeros that sum steps put in padded planes.
        arena.floats = std::make_unique_for_overwrite<float[]>(floats);
        arena.size = floats;
    }
    return arena.floats.get();
}

// The model's scaling of an 8-bit colour, as cv::Mat::convertTo computes it.
const std::array<float, 256>& byteScale() {
    // Built on first use and shared by all threads from then on. Byte 0 gives -1, byte 51 about
    // -0.6 and byte 255 about 1.
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int v = 0; v < 256; ++v) {
            // A fused multiply-add rounds once; a product and a sum rounded apart could differ in
            // the last bit.
            t[v] = std::fma(static_cast<float>(v), static_cast<float>(1.0 / 127.5), -1.0F);
        }
        return t;
    }();
    return table;
}

}  // namespace

// Everything run() needs, in indexes instead of pointers, so it does not depend on where a
// thread's arena lies. It is filled while building and only read afterwards.
struct BlazeFaceGraph::Plan {
    int height = 0;
    int width = 0;
    std::vector<Value> values;
    std::vector<Buffer> buffers;
    std::vector<Step> steps;
    std::vector<std::string> outputNames;
    // One shape per entry of outputNames; an empty one means that no step has claimed the output
    // yet.
    std::vector<MatShape> outputShapes;
    // The highest end of any placed buffer, set by placeBuffers().
    std::size_t arenaFloats = 0;
};

namespace {

// Turns the parsed net into steps over values, folding what needs no work of its own into the
// steps around it, or refuses it.
class Lowering {
  public:
    // Keeps references, so both arguments must outlive it, and the node list must not change size:
    // newValue() finds ids from addresses within it.
    Lowering(std::vector<Node>& nodes, BlazeFaceGraph::Plan& plan) : nodes_(nodes), plan_(plan) {
        valueOf_.assign(nodes.size(), -1);
        role_.assign(nodes.size(), Role::none);
    }

    void run(const std::vector<std::string>& outputs) {
        plan_.outputNames = outputs;
        plan_.outputShapes.resize(outputs.size());
        // Starts at 1 because node 0 is the net's input. Going up by id means that what a layer
        // reads has been lowered already, as build() checked that inputs have lower ids.
        for (std::size_t id = 1; id < nodes_.size(); ++id) {
            lower(static_cast<int>(id));
        }
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            // Outputs are claimed in permute(), so a net that ends in anything but a head's
            // permutation, a bare convolution for instance, stops here.
            if (plan_.outputShapes[i].empty()) {
                throw Refusal{"no step gives the output " + outputs[i]};
            }
        }
    }

  private:
    // What a node that needs no step of its own stands for.
    enum class Role { none, image, padding, zeros, done };

    // Nodes with just a role, such as the picture, a padding or a constant of zeros, have no
    // value, so a reader that does not fold them ends in a refusal. The reference points into
    // plan_.values and goes stale when a value is added.
    [[nodiscard]] const Value& valueOfNode(const Node& reader, int id) const {
        if (valueOf_[id] < 0) {
            refuse(reader, "reads " + nodes_[id].name + ", which ours computes nowhere");
        }
        return plan_.values[valueOf_[id]];
    }

    // Takes the layer's shape as OpenCV worked it out and insists on one picture of `channels`
    // planes. The value gets a buffer of its own; sharing comes later, in placeBuffers().
    int newValue(const Node& node, int channels) {
        if (node.shape.size() != 4 || node.shape[0] != 1 || node.shape[1] != channels) {
            refuse(node, "an output of an unexpected shape");
        }
        Value v;
        v.buffer = static_cast<int>(plan_.buffers.size());
        v.channels = channels;
        v.stored = channels;
        v.height = node.shape[2];
        v.width = node.shape[3];
        plan_.buffers.push_back({});
        plan_.values.push_back(v);
        const int value = static_cast<int>(plan_.values.size()) - 1;
        // The id is the node's position in nodes_, so `node` must be an element of that vector and
        // not a copy.
        valueOf_[&node - nodes_.data()] = value;
        return value;
    }

    // A value whose planes are all stored, as everything but a sum reads.
    int fullValue(const Node& reader, int id) const {
        const Value& v = valueOfNode(reader, id);
        if (v.stored != v.channels) {
            refuse(reader, "reads channels padded with zeros");
        }
        return valueOf_[id];
    }

    // A plain ReLU that alone reads the node folds into its step.
    bool takeRelu(const Node& node, int value) {
        // With a second reader the values before the clamp would still be needed, so the ReLU
        // cannot be folded. It then reaches lower(), which has no branch for it and refuses the
        // net.
        if (node.consumers.size() != 1) {
            return false;
        }
        const int next = node.consumers[0];
        const Node& relu = nodes_[next];
        // An absent slope counts as 0. A leaky ReLU keeps some of the negative part, which the
        // kernels' clamp at 0 does not.
        if (relu.type != "ReLU" || relu.params.get<float>("negative_slope", 0.0F) != 0.0F) {
            return false;
        }
        // The ReLU's node answers to the same value as the step before it, so its readers get the
        // clamped planes without a step in between.
        valueOf_[next] = value;
        role_[next] = Role::done;
        return true;
    }

    void lower(int id) {
        const Node& node = nodes_[id];
        // Has to come before the choice by type: folded ReLUs and the reshapes after a head are
        // marked done here, and those types have no branch below.
        if (role_[id] != Role::none) {
            return;
        }
        if (node.type == "Permute") {
            permute(id);
        } else if (node.type == "Padding") {
            padding(id);
        } else if (node.type == "Convolution") {
            convolution(id);
        } else if (node.type == "Eltwise") {
            sum(id);
        } else if (node.type == "Pooling") {
            pooling(id);
        } else if (node.type == "Const") {
            zeros(id);
        } else if (node.type == "Concat") {
            concat(id);
        } else {
            refuse(node, "not a layer ours runs here");
        }
    }

    // The input's NHWC to NCHW, which the input convolution reads through; or a head's NCHW to
    // NHWC, which with the reshapes after it becomes one of the net's outputs.
    void permute(int id) {
        const Node& node = nodes_[id];
        const std::vector<int> order = intList(node.params, "order");
        if (node.inputs.size() != 1) {
            refuse(node, "not one input");
        }
        // Turns 1 x H x W x 3 into 1 x 3 x H x W. No step is made, because the input convolution
        // picks the colours out of the interleaved pixels itself.
        if (node.inputs[0] == 0 && order == std::vector<int>{0, 3, 1, 2}) {
            role_[id] = Role::image;
            return;
        }
        // 1 x C x H x W to 1 x H x W x C, the one other order there is a step for.
        if (order != std::vector<int>{0, 2, 3, 1}) {
            refuse(node, "an order ours does not take");
        }
        const int value = fullValue(node, node.inputs[0]);
        // Reshapes and identities alone down to an output of the net.
        int end = id;
        // Walks down the chain of single readers to the node nobody reads. Reshapes and identities
        // leave the order of the elements alone, so one transposing copy stands for the whole
        // chain.
        while (!nodes_[end].consumers.empty()) {
            if (nodes_[end].consumers.size() != 1) {
                refuse(nodes_[end], "more than one reader after a head's permutation");
            }
            end = nodes_[end].consumers[0];
            const std::string& type = nodes_[end].type;
            if (type != "Reshape" && type != "Identity") {
                refuse(nodes_[end], "follows a head's permutation");
            }
            // Marked now, so that lower() passes over these nodes when their ids come up.
            role_[end] = Role::done;
        }
        const auto at =
            std::find(plan_.outputNames.begin(), plan_.outputNames.end(), nodes_[end].name);
        const Value& v = plan_.values[value];
        // The shape may be anything with the right number of elements: 2 planes of 16 x 16 are 512
        // floats, whether the net calls them 1 x 512 x 1 or 1 x 16 x 16 x 2.
        std::size_t total = 1;
        for (const int d : nodes_[end].shape) {
            total *= static_cast<std::size_t>(d);
        }
        if (at == plan_.outputNames.end() ||
            total != static_cast<std::size_t>(v.channels) * v.plane()) {
            refuse(nodes_[end], "not an output of the net's size");
        }
        const auto index = static_cast<std::size_t>(at - plan_.outputNames.begin());
        // The caller gets the shape at the end of the chain, not the one right after the
        // permutation.
        plan_.outputShapes[index] = nodes_[end].shape;
        Step step;
        step.kind = Kind::output;
        step.inputs = {value};
        step.output = static_cast<int>(index);
        plan_.steps.push_back(std::move(step));
        role_[id] = Role::done;
    }

    // Zeros around the rows and columns, folded into the one convolution that reads them.
    void padding(int id) {
        const Node& node = nodes_[id];
        const std::vector<int> p = intList(node.params, "paddings");
        // Parameters that are absent count as their plain defaults, so a padding that only gives
        // its amounts is accepted.
        const bool zeros = node.params.get<cv::String>("type", "constant") == "constant" &&
                           node.params.get<float>("value", 0.0F) == 0.0F &&
                           node.params.get<int>("input_dims", -1) == -1;
        // Eight numbers, a begin and an end for each of four dimensions. The first four, for batch
        // and channels, must be 0; the last four are top, bottom, left and right.
        if (!zeros || p.size() != 8 || p[0] != 0 || p[1] != 0 || p[2] != 0 || p[3] != 0 ||
            std::any_of(p.begin() + 4, p.end(), [](int v) { return v < 0; })) {
            refuse(node, "not zeros around rows and columns");
        }
        // A folded padding never exists in memory, so a second reader, or one that is not a
        // convolution, would have nothing to read.
        if (node.consumers.size() != 1 || nodes_[node.consumers[0]].type != "Convolution") {
            refuse(node, "not read by one convolution alone");
        }
        // Only the role is kept; convolution() reads the amounts again from this node.
        role_[id] = Role::padding;
    }

    void convolution(int id) {
        const Node& node = nodes_[id];
        // The base class exposes kernel, strides, pads and dilations; the weights come from the
        // recorded parameters.
        const cv::Ptr<cv::dnn::BaseConvolutionLayer> conv =
            node.layer.dynamicCast<cv::dnn::BaseConvolutionLayer>();
        if (!conv || node.inputs.size() != 1 || node.params.blobs.empty()) {
            refuse(node, "not a convolution of one input with weights");
        }
        const cv::Mat& weights = node.params.blobs[0];
        // The weights must be continuous because the kernels walk them through one float pointer.
        // A named pad mode is refused, since the explicit pads read below would then not tell the
        // whole padding.
        if (weights.dims != 4 || weights.type() != CV_32F || !weights.isContinuous() ||
            weights.size[0] != conv->numOutput || !conv->padMode.empty() ||
            !all(conv->dilations, 1) || conv->kernel_size.size() != 2 ||
            conv->pads_begin.size() != 2 || conv->pads_end.size() != 2) {
            refuse(node, "weights or parameters ours does not take");
        }
        Step step;
        step.weights = weights;
        step.bias.assign(static_cast<std::size_t>(conv->numOutput), 0.0F);
        if (node.params.blobs.size() > 1) {
            const cv::Mat& b = node.params.blobs[1];
            if (b.type() != CV_32F || b.total() != step.bias.size() || !b.isContinuous()) {
                refuse(node, "a bias ours does not take");
            }
            std::copy_n(b.ptr<float>(), step.bias.size(), step.bias.begin());
        }
        // In the order top, bottom, left, right, the same as the last four numbers of a padding
        // layer, so the two add up index by index.
        std::array<int, 4> pads{
            static_cast<int>(conv->pads_begin[0]), static_cast<int>(conv->pads_end[0]),
            static_cast<int>(conv->pads_begin[1]), static_cast<int>(conv->pads_end[1])};
        int source = node.inputs[0];
        // A padding of {0, 0, 0, 0, 1, 2, 1, 2} before a convolution without pads gives {1, 2, 1,
        // 2}, and the convolution then reads what the padding read.
        if (role_[source] == Role::padding) {
            const std::vector<int> p = intList(nodes_[source].params, "paddings");
            for (int i = 0; i < 4; ++i) {
                pads[i] += p[4 + i];
            }
            source = nodes_[source].inputs[0];
        }
        const auto& kernel = conv->kernel_size;
        const int outputs = conv->numOutput;
        if (role_[source] == Role::image) {
            // The split rows are filled for the output rows of this one convolution, so the
            // picture can have no other reader.
            if (!all(kernel, 5) || !all(conv->strides, 2) || weights.size[1] != 3 ||
                nodes_[source].consumers.size() != 1) {
                refuse(node, "not a 5x5 convolution at stride 2 of the picture alone");
            }
            step.kind = Kind::inputConvolution;
            step.padTop = pads[0];
            step.padLeft = pads[2];
            const int out = newValue(node, outputs);
            // The size is worked out again from the pads: a picture 256 high with 1 row above and
            // 2 below gives (256 + 3 - 5) / 2 + 1 = 128 rows.
            const Value& v = plan_.values[out];
            // The input's rows as the output's rows ask for them, in the picture's size.
            if ((plan_.height + pads[0] + pads[1] - 5) / 2 + 1 != v.height ||
                (plan_.width + pads[2] + pads[3] - 5) / 2 + 1 != v.width) {
                refuse(node, "an output of an unexpected size");
            }
            step.output = out;
            // Comes after newValue(), as the ReLU's node needs the number of the value it shares.
            step.relu = takeRelu(node, out);
            // Five padded rows of three colours, each split into even and odd columns.
            step.scratch = static_cast<int>(plan_.buffers.size());
            Buffer rows;
            // For an output 128 wide that is 30 half rows of 130 floats, 3900 in all, whatever the
            // height of the picture.
            rows.floats = static_cast<std::size_t>(5 * 3 * 2) * splitRowFloats(v.width);
            plan_.buffers.push_back(rows);
            plan_.steps.push_back(std::move(step));
            return;
        }
        const int in = fullValue(node, source);
        // A copy, because newValue() below appends to plan_.values and may move its elements.
        const Value input = plan_.values[in];
        step.inputs = {in};
        // A second weight dimension equal to the input's channels means that each output mixes all
        // of them; a grouped convolution has a smaller one and falls through to the tests below.
        if (weights.size[1] == input.channels && all(kernel, 1) && all(conv->strides, 1) &&
            pads == std::array<int, 4>{0, 0, 0, 0}) {
            step.kind = Kind::pointwise;
            step.output = newValue(node, outputs);
            const Value& v = plan_.values[step.output];
            if (v.height != input.height || v.width != input.width) {
                refuse(node, "an output of an unexpected size");
            }
            step.relu = takeRelu(node, step.output);
            plan_.steps.push_back(std::move(step));
            return;
        }
        // Depth-wise means one input plane per kernel and as many outputs as inputs, so plane c of
        // the output depends on plane c of the input alone.
        if (weights.size[1] != 1 || outputs != input.channels || !all(kernel, 3)) {
            refuse(node, "neither 1x1, nor depth-wise 3x3, nor the picture's 5x5");
        }
        step.output = newValue(node, outputs);
        const Value& v = plan_.values[step.output];
        // One row and column of zeros on each side keeps a 3x3 kernel's output at the input's
        // size. Other paddings at stride 1 have no kernel here.
        if (all(conv->strides, 1) && pads == std::array<int, 4>{1, 1, 1, 1} && input.width >= 2 &&
            v.height == input.height && v.width == input.width) {
            step.kind = Kind::depthwise;
        } else if (all(conv->strides, 2) &&
                   v.height == (input.height + pads[0] + pads[1] - 3) / 2 + 1 &&
                   v.width == (input.width + pads[2] + pads[3] - 3) / 2 + 1) {
            // The check above divides in integers: 128 rows with 0 above and 1 below give (128 + 1
            // - 3) / 2 + 1 = 64.
            step.kind = Kind::depthwiseStride2;
            step.padTop = pads[0];
            step.padLeft = pads[2];
        } else {
            refuse(node, "a depth-wise 3x3 stride or padding ours does not take");
        }
        // No ReLU is folded into a depth-wise step, so a net with one directly after it is refused
        // when lower() reaches that ReLU.
        plan_.steps.push_back(std::move(step));
    }

    void sum(int id) {
        const Node& node = nodes_[id];
        // Weighted sums, products and the modes that match inputs of unequal channel counts are
        // turned away; channels padded by concat() arrive here with equal counts.
        const bool plainSum = lowerCase(node.params.get<cv::String>("operation", "sum")) == "sum" &&
                              !node.params.has("coeff") &&
                              node.params.get<cv::String>("output_channels_mode", "same") == "same";
        if (!plainSum || node.inputs.size() != 2) {
            refuse(node, "not the plain sum of two inputs");
        }
        // Copied for the same reason as elsewhere, that adding the output's value may move the
        // vector. This is the one reader that uses valueOfNode() directly, since it can cope with
        // planes that are not stored.
        const Value va = valueOfNode(node, node.inputs[0]);
        const Value vb = valueOfNode(node, node.inputs[1]);
        const int a = valueOf_[node.inputs[0]];
        const int b = valueOf_[node.inputs[1]];
        // Compares the channels each value stands for, not those it stores: 32 stored planes
        // padded to 48 go with 48 stored ones.
        if (va.channels != vb.channels || va.height != vb.height || va.width != vb.width) {
            refuse(node, "inputs of different shapes");
        }
        Step step;
        step.kind = Kind::sum;
        step.inputs = {a, b};
        step.output = newValue(node, va.channels);
        const Value& v = plan_.values[step.output];
        if (v.height != va.height || v.width != va.width) {
            refuse(node, "an output of an unexpected size");
        }
        step.relu = takeRelu(node, step.output);
        plan_.steps.push_back(std::move(step));
    }

    void pooling(int id) {
        const Node& node = nodes_[id];
        const cv::Ptr<cv::dnn::PoolingLayer> pool = node.layer.dynamicCast<cv::dnn::PoolingLayer>();
        // False when the cast gave null; the test below looks at the null pointer first, so it
        // touches no field of it.
        const bool zeroPads = pool &&
                              std::all_of(pool->pads_begin.begin(), pool->pads_begin.end(),
                                          [](std::size_t p) { return p == 0; }) &&
                              std::all_of(pool->pads_end.begin(), pool->pads_end.end(),
                                          [](std::size_t p) { return p == 0; });
        if (!pool || node.inputs.size() != 1 ||
            lowerCase(node.params.get<cv::String>("pool", "max")) != "max" || pool->globalPooling ||
            pool->ceilMode || !all(pool->kernel_size, 2) || !all(pool->strides, 2) ||
            !pool->padMode.empty() || !zeroPads) {
            refuse(node, "not a 2x2 max pooling at stride 2 without padding");
        }
        Step step;
        step.kind = Kind::maxPool;
        step.inputs = {fullValue(node, node.inputs[0])};
        const Value input = plan_.values[step.inputs[0]];
        step.output = newValue(node, input.channels);
        const Value& v = plan_.values[step.output];
        // Odd sizes round down, 5 rows giving 2, which is why ceiling mode was refused above.
        if (v.height != input.height / 2 || v.width != input.width / 2) {
            refuse(node, "an output of an unexpected size");
        }
        plan_.steps.push_back(std::move(step));
    }

    // A constant of zeros, which only ever pads channels.
    void zeros(int id) {
        const Node& node = nodes_[id];
        // The constant is viewed as a single row because cv::countNonZero does not take arrays of
        // four dimensions.
        if (node.params.blobs.size() != 1 || node.params.blobs[0].type() != CV_32F ||
            cv::countNonZero(node.params.blobs[0].reshape(1, 1)) != 0) {
            refuse(node, "not a constant of zeros");
        }
        role_[id] = Role::zeros;
    }

    // A value and zeros after its channels: the same planes, and zeros no one writes.
    void concat(int id) {
        const Node& node = nodes_[id];
        const cv::Ptr<cv::dnn::ConcatLayer> concat = node.layer.dynamicCast<cv::dnn::ConcatLayer>();
        // Axis -3 of four dimensions is axis 1, the channels. The zeros have to be the second
        // input, since a value can only be padded after its last plane.
        if (!concat || node.inputs.size() != 2 || (concat->axis != 1 && concat->axis != -3) ||
            concat->padding || role_[node.inputs[1]] != Role::zeros) {
            refuse(node, "not channel padding with zeros");
        }
        // Refuses a value that is itself padded, so paddings do not stack.
        const int source = fullValue(node, node.inputs[0]);
        Value v = plan_.values[source];
        const MatShape& zeros = nodes_[node.inputs[1]].shape;
        if (zeros.size() != 4 || zeros[0] != 1 || zeros[2] != v.height || zeros[3] != v.width ||
            node.shape.size() != 4 || node.shape[1] != v.channels + zeros[1]) {
            refuse(node, "inputs of unexpected shapes");
        }
        // Just the count grows; buffer and stored planes stay the source's. 32 planes with 16 of
        // zeros become 48 channels, 32 of them stored, and nothing is copied.
        v.channels += zeros[1];
        plan_.values.push_back(v);
        valueOf_[id] = static_cast<int>(plan_.values.size()) - 1;
        role_[id] = Role::done;
    }

    std::vector<Node>& nodes_;
    BlazeFaceGraph::Plan& plan_;
    // By node id, the value that holds the node's result, or -1. A folded ReLU has the same number
    // as the step it went into.
    std::vector<int> valueOf_;
    // By node id; anything but `none` tells lower() that the node needs no step.
    std::vector<Role> role_;
};

// The floats of a block's band scratch, each part on a cache line: the depth-wise band, the 1x1
// band, and one input row per channel kept aside while the block writes over its input.
struct BandScratch {
    std::size_t depthwise;
    std::size_t pointwise;
    std::size_t rows;
};

// Both the planner, for the size, and the block's run, for the positions, call this. They must
// pass the same arguments, or the parts would overlap or run past the buffer.
BandScratch bandScratch(int inputs, int outputs, int bandRows, int width, int inputWidth) {
    const auto band = static_cast<std::size_t>(bandRows) * width;
    // With 32 channels in and out, bands of 8 rows and a width of 64, the two bands take 16384
    // floats each and the kept rows 2048.
    return {aligned(static_cast<std::size_t>(inputs) * band),
            aligned(static_cast<std::size_t>(outputs) * band),
            aligned(static_cast<std::size_t>(inputs) * inputWidth)};
}

// Folds each residual block's three steps into one: a sum of a 1x1 convolution of a depth-wise
// one of x with x (or its max pooling, at stride 2), their intermediates read by nothing else.
void fuseBlocks(BlazeFaceGraph::Plan& plan) {
    // Per buffer (a value and its channel paddings), the step that writes it and those that read.
    std::vector<int> writer(plan.buffers.size(), -1);
    // Has one entry per read, so a step that reads a buffer through two values appears twice.
    std::vector<std::vector<int>> readers(plan.buffers.size());
    for (std::size_t s = 0; s < plan.steps.size(); ++s) {
        const Step& step = plan.steps[s];
        // An output step's `output` is an index into the net's outputs, which would name an
        // unrelated value here.
        if (step.kind != Kind::output) {
            writer[plan.values[step.output].buffer] = static_cast<int>(s);
        }
        for (const int v : step.inputs) {
            readers[plan.values[v].buffer].push_back(static_cast<int>(s));
        }
    }
    // Compares with a list of exactly one entry, so a second read fails it even when the same step
    // does it.
    auto onlyReader = [&](int value, int step) {
        return readers[plan.values[value].buffer] == std::vector<int>{step};
    };
    // Goes by buffer, so the writer is found through a channel padding too. It relies on one
    // writer per buffer, which holds until placeBuffers() merges them.
    auto producer = [&](int value, Kind kind) -> int {
        const int s = writer[plan.values[value].buffer];
        return s >= 0 && plan.steps[s].kind == kind ? s : -1;
    };
    // Steps are marked and dropped at the end, because the indexes in writer and readers would
    // shift if they were erased along the way.
    std::vector<bool> gone(plan.steps.size(), false);
    for (std::size_t s = 0; s < plan.steps.size(); ++s) {
        Step& sum = plan.steps[s];
        if (sum.kind != Kind::sum) {
            continue;
        }
        const int here = static_cast<int>(s);
        // Either input of the sum may be the convolved one, so both are tried.
        for (int side = 0; side < 2; ++side) {
            const int p = sum.inputs[side];
            const int shortcut = sum.inputs[1 - side];
            const int pointwise = producer(p, Kind::pointwise);
            // A ReLU between the 1x1 convolution and the sum rules the block out, as the band code
            // runs that convolution without a clamp. A second reader would need the intermediate,
            // which a block never writes out whole.
            if (pointwise < 0 || plan.steps[pointwise].relu || !onlyReader(p, here)) {
                continue;
            }
            const int d = plan.steps[pointwise].inputs[0];
            if (!onlyReader(d, pointwise)) {
                continue;
            }
            int depthwise = producer(d, Kind::depthwise);
            Kind kind = Kind::block;
            int x = depthwise >= 0 ? plan.steps[depthwise].inputs[0] : -1;
            // A depth-wise step at stride 1 decides the shape of the block; if its shortcut does
            // not match, the stride-2 form is not tried for it.
            if (depthwise >= 0) {
                // The shortcut is x itself, its channels perhaps padded.
                if (plan.values[shortcut].buffer != plan.values[x].buffer ||
                    plan.values[shortcut].stored != plan.values[x].stored) {
                    continue;
                }
            } else {
                depthwise = producer(d, Kind::depthwiseStride2);
                const int pool = producer(shortcut, Kind::maxPool);
                // The pooled planes vanish into the block too, so the sum must be their only
                // reader.
                if (depthwise < 0 || pool < 0 || !onlyReader(shortcut, here)) {
                    continue;
                }
                x = plan.steps[depthwise].inputs[0];
                if (plan.steps[pool].inputs[0] != x ||
                    plan.values[shortcut].stored != plan.values[x].stored) {
                    continue;
                }
                // Set after the last test has passed; a pool dropped for a block that was then not
                // made would leave its reader without input.
                gone[pool] = true;
                kind = Kind::strideTwoBlock;
            }
            const Step& dw = plan.steps[depthwise];
            const Step& pw = plan.steps[pointwise];
            const Value& in = plan.values[x];
            const Value& out = plan.values[sum.output];
            // Built apart from the sum and moved over it at the end, since the sum's own fields
            // are still being read.
            Step block;
            block.kind = kind;
            block.inputs = {x};
            block.output = sum.output;
            block.relu = sum.relu;
            block.weights = dw.weights;
            block.bias = dw.bias;
            block.padTop = dw.padTop;
            block.padLeft = dw.padLeft;
            block.pointwiseWeights = pw.weights;
            block.pointwiseBias = pw.bias;
            // Rounds up to the rows that hold 512 pixels: a width of 64 gives 8 rows. A width of
            // 16 gives 32, cut down to the output's height, and very wide rows still give 1.
            block.bandRows = std::clamp((kBandPixels + out.width - 1) / out.width, 1, out.height);
            const BandScratch parts =
                bandScratch(in.channels, out.channels, block.bandRows, out.width, in.width);
            block.scratch = static_cast<int>(plan.buffers.size());
            Buffer scratch;
            scratch.floats = parts.depthwise + parts.pointwise + parts.rows;
            plan.buffers.push_back(scratch);
            gone[depthwise] = true;
            gone[pointwise] = true;
            // The block takes the sum's place, the latest of the steps it replaces, so its input
            // has been written by then. It writes the same value, so the entry in writer stays
            // right for later sums.
            sum = std::move(block);
            // The step is no longer a sum, and its inputs are no longer the pair this loop was
            // looking at.
            break;
        }
    }
    std::vector<Step> kept;
    for (std::size_t s = 0; s < plan.steps.size(); ++s) {
        if (!gone[s]) {
            kept.push_back(std::move(plan.steps[s]));
        }
    }
    plan.steps = std::move(kept);
}

// Where each buffer lives in the arena: a step's output takes the buffer of an input it reads
// last where the kernel may write over what it reads; then each buffer, the largest first, takes
// the lowest place free throughout its life.
void placeBuffers(BlazeFaceGraph::Plan& plan) {
    // By value first; -1 for a value no step reads.
    std::vector<int> lastRead(plan.values.size(), -1);
    for (std::size_t s = 0; s < plan.steps.size(); ++s) {
        for (const int v : plan.steps[s].inputs) {
            lastRead[v] = static_cast<int>(s);
        }
    }
    // Values that share a buffer with a value (a channel padding) count as it.
    std::vector<int> lastOfBuffer(plan.buffers.size(), -1);
    for (std::size_t v = 0; v < plan.values.size(); ++v) {
        int& last = lastOfBuffer[plan.values[v].buffer];
        // A buffer lives until the last read of any value in it, so a channel padding read late
        // keeps the planes it shares alive.
        last = std::max(last, lastRead[v]);
    }
    std::vector<int> bufferOf(plan.buffers.size());
    for (std::size_t b = 0; b < bufferOf.size(); ++b) {
        bufferOf[b] = static_cast<int>(b);
    }
    for (std::size_t s = 0; s < plan.steps.size(); ++s) {
        Step& step = plan.steps[s];
        // A plain depth-wise step is left out: a 3x3 kernel needs input rows that writing in place
        // would already have replaced. The stride-1 block gets round this by keeping a row aside.
        if (step.kind != Kind::pointwise && step.kind != Kind::sum && step.kind != Kind::block) {
            continue;
        }
        const Value& out = plan.values[step.output];
        for (const int in : step.inputs) {
            const int b = bufferOf[plan.values[in].buffer];
            // This step must be the last reader, and the planes must match in size so that plane c
            // of the output falls on plane c of the input. The channel counts may differ, as the
            // buffer's size is taken afterwards.
            if (lastOfBuffer[b] == static_cast<int>(s) && plan.values[in].plane() == out.plane()) {
                // Everything in the output's buffer (it and any padding of it) moves over.
                const int from = out.buffer;
                for (Value& v : plan.values) {
                    if (v.buffer == from) {
                        v.buffer = b;
                    }
                }
                // The shared buffer now lives as long as the output does, so the next step can
                // take it over in turn, and a chain of blocks can run in a single buffer.
                lastOfBuffer[b] = std::max(lastOfBuffer[b], lastOfBuffer[from]);
                lastOfBuffer[from] = -1;
                // An output has one place, so a second input that would do as well is left alone.
                break;
            }
        }
    }
    // Keeps just the sizes, which matter for scratch buffers, and forgets the rest before
    // lifetimes are measured on the merged buffers.
    for (Buffer& b : plan.buffers) {
        b = Buffer{b.floats, -1, -1, 0};
    }
    for (const Value& v : plan.values) {
        Buffer& b = plan.buffers[v.buffer];
        // Counts stored planes only, since padded ones take no room. A buffer passed from a value
        // of 32 planes to one of 48 gets room for 48.
        b.floats = std::max(b.floats, static_cast<std::size_t>(v.stored) * v.plane());
    }
    for (std::size_t s = 0; s < plan.steps.size(); ++s) {
        const Step& step = plan.steps[s];
        // Reads and writes both count as use, so an input and an output of the same step have
        // lives that meet and cannot be given the same floats by accident.
        auto touch = [&](int buffer) {
            Buffer& b = plan.buffers[buffer];
            if (b.first < 0) {
                b.first = static_cast<int>(s);
            }
            b.last = std::max(b.last, static_cast<int>(s));
        };
        for (const int v : step.inputs) {
            touch(plan.values[v].buffer);
        }
        if (step.kind != Kind::output) {
            touch(plan.values[step.output].buffer);
        }
        // Touched by one step alone, so its place is free for other buffers before and after that
        // step.
        if (step.scratch >= 0) {
            touch(step.scratch);
        }
    }
    std::vector<int> order;
    for (std::size_t b = 0; b < plan.buffers.size(); ++b) {
        // Skips buffers emptied by the merging above.
        if (plan.buffers[b].first >= 0) {
            // With sizes in multiples of 16 floats, the offsets added up from them are multiples
            // of 16 as well.
            plan.buffers[b].floats = aligned(plan.buffers[b].floats);
            order.push_back(static_cast<int>(b));
        }
    }
    // Stable, so buffers of equal size keep their index order and the same net gets the same
    // layout each time.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return plan.buffers[a].floats > plan.buffers[b].floats; });
    std::vector<int> placed;
    plan.arenaFloats = 0;
    for (const int b : order) {
        Buffer& buffer = plan.buffers[b];
        // The places taken while this buffer lives, lowest first.
        std::vector<std::pair<std::size_t, std::size_t>> taken;
        for (const int p : placed) {
            const Buffer& other = plan.buffers[p];
            // Both ends count: a buffer last read in step 3 and one first written in step 3 are in
            // use together, so they must not overlap.
            if (other.first <= buffer.last && buffer.first <= other.last) {
                taken.emplace_back(other.offset, other.offset + other.floats);
            }
        }
        std::sort(taken.begin(), taken.end());
        std::size_t offset = 0;
        for (const auto& [begin, end] : taken) {
            // Takes the first gap that is large enough. With 0 to 512 and 1024 to 1536 taken, a
            // buffer of 512 floats goes to 512 and one of 600 goes to 1536.
            if (offset + buffer.floats <= begin) {
                break;
            }
            // The maximum is needed because taken places may overlap or nest when their own
            // buffers live at different times.
            offset = std::max(offset, end);
        }
        buffer.offset = offset;
        plan.arenaFloats = std::max(plan.arenaFloats, offset + buffer.floats);
        placed.push_back(b);
    }
}

// The input convolution, over the picture read as the model takes it: split rows of the padded
// picture made as the output rows reach them, five at a time, never the whole picture in floats.
template <typename Pixel, typename Scale>
void inputConvolution(const BlazeFaceGraph::Plan& plan, const Step& step, const cv::Mat& image,
                      float* arena, Scale scale) {
    const Value& out = plan.values[step.output];
    float* output = arena + plan.buffers[out.buffer].offset;
    // Five slots, each with three colours and each colour with its even and odd columns. A padded
    // row lives in slot row % 5.
    float* ring = arena + plan.buffers[step.scratch].offset;
    const int splitRow = splitRowFloats(out.width);
    const int inputs = 3;
    // The padded row in each slot; -1 matches no row, so the slots are all filled for the first
    // output row.
    std::array<int, 5> held{-1, -1, -1, -1, -1};
    // One pointer per weight, by colour, then kernel row, then kernel column.
    std::array<const float*, 3 * 25> taps{};
    for (int oy = 0; oy < out.height; ++oy) {
        for (int ky = 0; ky < 5; ++ky) {
            const int row = 2 * oy + ky;
            const int slot = row % 5;
            float* split = ring + static_cast<std::ptrdiff_t>(slot) * inputs * 2 * splitRow;
            // Each output row moves two rows down, so three of its five are there already: output
            // row 1 needs rows 2 to 6, and only 5 and 6 are read, into slots 0 and 1, over rows 0
            // and 1.
            if (held[slot] != row) {
                held[slot] = row;
                // From padded rows to the picture's own; negative in the padding above it.
                const int y = row - step.padTop;
                for (int i = 0; i < inputs; ++i) {
                    float* even = split + static_cast<std::ptrdiff_t>(i) * 2 * splitRow;
                    float* odd = even + splitRow;
                    if (y < 0 || y >= plan.height) {
                        // Clears the even and the odd half together. The padding is zero on the
                        // scaled range, not a black pixel, which for a byte would be -1.
                        std::fill(even, even + static_cast<std::ptrdiff_t>(2) * splitRow, 0.0F);
                        continue;
                    }
                    const Pixel* pixels = image.ptr<Pixel>(y);
                    // Fills the half rows to their very end, past the picture as well, because the
                    // kernel may read a whole tile there. With a left pad of 1, even[0] is padding
                    // and odd[0] is the picture's first column.
                    for (int x = 0; x < splitRow; ++x) {
                        const int e = 2 * x - step.padLeft;
                        const int o = e + 1;
                        even[x] = e >= 0 && e < plan.width ? scale(pixels[e * 3 + i]) : 0.0F;
                        odd[x] = o >= 0 && o < plan.width ? scale(pixels[o * 3 + i]) : 0.0F;
                    }
                }
            }
            for (int i = 0; i < inputs; ++i) {
                const float* even = split + static_cast<std::ptrdiff_t>(i) * 2 * splitRow;
                for (int kx = 0; kx < 5; ++kx) {
                    // Output column ox needs padded column 2 * ox + kx. For kx = 3 that is entry
                    // ox + 1 of the odd half, so the pointer starts one along and the kernel steps
                    // by one float per output column.
                    taps[i * 25 + ky * 5 + kx] = even + ((kx & 1) != 0 ? splitRow : 0) + kx / 2;
                }
            }
        }
        kernels::strided5x5Row(taps.data(), inputs, step.weights.ptr<float>(), step.bias.data(),
                               out.channels, step.relu,
                               output + static_cast<std::ptrdiff_t>(oy) * out.width, out.plane(),
                               out.width);
    }
}

// A residual block at stride 1, a band of rows at a time: the depth-wise rows of the band, their
// 1x1 convolution, then the sum written over the band, in place over the input when the plan put
// the output there (the band's last input row kept aside first for the next band's depth-wise
// rows).
void runBlock(const BlazeFaceGraph::Plan& plan, const Step& step, float* arena) {
    const Value& in = plan.values[step.inputs[0]];
    const Value& out = plan.values[step.output];
    const float* input = arena + plan.buffers[in.buffer].offset;
    float* output = arena + plan.buffers[out.buffer].offset;
    // Compares addresses, since merging leaves no flag in the step. Input and output are both in
    // use in this step, so they start at one place only when they share a buffer.
    const bool inPlace = input == output;
    const int width = in.width;
    const std::ptrdiff_t plane = in.plane();
    const std::ptrdiff_t band = static_cast<std::ptrdiff_t>(step.bandRows) * width;
    const BandScratch parts =
        bandScratch(in.channels, out.channels, step.bandRows, out.width, in.width);
    float* depthwise = arena + plan.buffers[step.scratch].offset;
    float* pointwise = depthwise + parts.depthwise;
    // The third part of the scratch: one input row per channel, the last row of the band before.
    float* kept = pointwise + parts.pointwise;
    for (int y0 = 0; y0 < in.height; y0 += step.bandRows) {
        const int y1 = std::min(in.height, y0 + step.bandRows);
        const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(y1 - y0) * width;
        kernels::DepthwiseBand rows;
        rows.input = input;
        rows.inputStride = plane;
        // In place, the row above the band has already been replaced by the sum, so the kernel
        // takes it from the kept copy. The row below the band has not been written yet and is read
        // where it lies.
        rows.above = inPlace && y0 > 0 ? kept : nullptr;
        rows.channels = in.channels;
        rows.height = in.height;
        rows.width = width;
        rows.from = y0;
        rows.to = y1;
        rows.kernels = step.weights.ptr<float>();
        rows.biases = step.bias.data();
        rows.output = depthwise;
        // Planes stay a full band apart even when the last band is shorter, so the offsets c *
        // band below hold for it too.
        rows.outputStride = band;
        kernels::depthwise3x3Band(rows);
        // Runs without the clamp: the block's ReLU belongs after the sum.
        kernels::pointwiseConvolution(depthwise, band, in.channels, count,
                                      step.pointwiseWeights.ptr<float>(), step.pointwiseBias.data(),
                                      out.channels, false, pointwise, band);
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y0) * width;
        // Must come after the depth-wise rows, which still read the previous kept row, and before
        // the sums, which write over this one. With 8 rows of 64, the first band keeps floats 448
        // to 511 of each plane, row 7, for row 8 to use.
        if (inPlace && y1 < in.height) {
            for (int c = 0; c < in.channels; ++c) {
                std::copy_n(input + c * plane + (at + count - width), width,
                            kept + static_cast<std::ptrdiff_t>(c) * width);
            }
        }
        for (int c = 0; c < out.channels; ++c) {
            // Channels past the input's have zeros for a shortcut, so the convolution's result is
            // the sum already and needs only the copy with its clamp.
            if (c < in.channels) {
                kernels::sum(pointwise + c * band, input + c * plane + at, output + c * plane + at,
                             count, step.relu);
            } else {
                kernels::copy(pointwise + c * band, output + c * plane + at, count, step.relu);
            }
        }
    }
}

// A residual block at stride 2, a band of output rows at a time, into a buffer of its own: the
// depth-wise rows, their 1x1 convolution, and the sum with the max pooling of the input.
void runStrideTwoBlock(const BlazeFaceGraph::Plan& plan, const Step& step, float* arena) {
    const Value& in = plan.values[step.inputs[0]];
    const Value& out = plan.values[step.output];
    const float* input = arena + plan.buffers[in.buffer].offset;
    float* output = arena + plan.buffers[out.buffer].offset;
    // Input and output planes differ in size here, so each has its own stride.
    const std::ptrdiff_t plane = in.plane();
    const std::ptrdiff_t outPlane = out.plane();
    const std::ptrdiff_t band = static_cast<std::ptrdiff_t>(step.bandRows) * out.width;
    const BandScratch parts =
        bandScratch(in.channels, out.channels, step.bandRows, out.width, in.width);
    float* depthwise = arena + plan.buffers[step.scratch].offset;
    float* pointwise = depthwise + parts.depthwise;
    for (int y0 = 0; y0 < out.height; y0 += step.bandRows) {
        const int y1 = std::min(out.height, y0 + step.bandRows);
        const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(y1 - y0) * out.width;
        // Reads input rows beyond the band freely: placeBuffers() does not put this kind of block
        // over its input, so nothing there has been replaced.
        for (int c = 0; c < in.channels; ++c) {
            kernels::depthwise3x3Stride2Rows(
                input + c * plane, in.height, in.width, step.padTop, step.padLeft,
                step.weights.ptr<float>() + static_cast<std::ptrdiff_t>(c) * 9, step.bias[c],
                depthwise + c * band, y0, y1, out.width);
        }
        kernels::pointwiseConvolution(depthwise, band, in.channels, count,
                                      step.pointwiseWeights.ptr<float>(), step.pointwiseBias.data(),
                                      out.channels, false, pointwise, band);
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y0) * out.width;
        for (int c = 0; c < out.channels; ++c) {
            float* target = output + c * outPlane + at;
            if (c >= in.channels) {
                kernels::copy(pointwise + c * band, target, count, step.relu);
                continue;
            }
            // Output row y pools input rows 2y and 2y + 1, so row 5 takes rows 10 and 11. The
            // maxima go straight into the output, which then serves as one of the sum's operands.
            for (int y = y0; y < y1; ++y) {
                const float* row =
                    input + c * plane + static_cast<std::ptrdiff_t>(2 * y) * in.width;
                kernels::pairMaximumRow(
                    row, row + in.width,
                    output + c * outPlane + static_cast<std::ptrdiff_t>(y) * out.width, out.width);
            }
            kernels::sum(pointwise + c * band, target, target, count, step.relu);
        }
    }
}

// Runs one step to its end. The steps must come in the plan's order, because buffers are reused as
// soon as their last reader is done.
void runStep(const BlazeFaceGraph::Plan& plan, const Step& step, const cv::Mat& image, float* arena,
             std::vector<cv::Mat>& outputs) {
    // A value's address in this run's arena; padded values give the address of the planes they
    // share.
    auto at = [&](int value) { return arena + plan.buffers[plan.values[value].buffer].offset; };
    switch (step.kind) {
        case Kind::inputConvolution:
            // Bytes are scaled through the table; a float picture is taken as it is, so its caller
            // must have scaled it already.
            if (image.depth() == CV_8U) {
                const std::array<float, 256>& table = byteScale();
                inputConvolution<unsigned char>(plan, step, image, arena,
                                                [&](unsigned char v) { return table[v]; });
            } else {
                inputConvolution<float>(plan, step, image, arena, [](float v) { return v; });
            }
            return;
        case Kind::depthwise: {
            const Value& in = plan.values[step.inputs[0]];
            const float* input = at(step.inputs[0]);
            float* output = at(step.output);
            for (int c = 0; c < in.channels; ++c) {
                kernels::depthwise3x3(
                    input + c * in.plane(), in.height, in.width,
                    step.weights.ptr<float>() + static_cast<std::ptrdiff_t>(c) * 9, step.bias[c],
                    output + c * in.plane());
            }
            return;
        }
        case Kind::depthwiseStride2: {
            const Value& in = plan.values[step.inputs[0]];
            const Value& out = plan.values[step.output];
            const float* input = at(step.inputs[0]);
            float* output = at(step.output);
            for (int c = 0; c < in.channels; ++c) {
                kernels::depthwise3x3Stride2(
                    input + c * in.plane(), in.height, in.width, step.padTop, step.padLeft,
                    step.weights.ptr<float>() + static_cast<std::ptrdiff_t>(c) * 9, step.bias[c],
                    output + c * out.plane(), out.height, out.width);
            }
            return;
        }
        case Kind::pointwise: {
            const Value& in = plan.values[step.inputs[0]];
            const Value& out = plan.values[step.output];
            kernels::pointwiseConvolution(at(step.inputs[0]), in.plane(), in.channels, in.plane(),
                                          step.weights.ptr<float>(), step.bias.data(), out.channels,
                                          step.relu, at(step.output), out.plane());
            return;
        }
        case Kind::sum: {
            const Value& a = plan.values[step.inputs[0]];
            const Value& b = plan.values[step.inputs[1]];
            const Value& out = plan.values[step.output];
            const std::ptrdiff_t plane = out.plane();
            const float* pa = at(step.inputs[0]);
            const float* pb = at(step.inputs[1]);
            float* po = at(step.output);
            // The planes both inputs store, then those only one does, then zeros.
            const int both = std::min(a.stored, b.stored);
            // Stored planes lie one after the other, so a single call covers them all.
            kernels::sum(pa, pb, po, both * plane, step.relu);
            const Value& longer = a.stored > b.stored ? a : b;
            const float* rest = a.stored > b.stored ? pa : pb;
            // With 32 and 48 planes stored out of 64 channels, 32 are summed, 16 are copied and
            // the last 16 are filled with zeros. Equal counts make this copy empty.
            kernels::copy(rest + both * plane, po + both * plane, (longer.stored - both) * plane,
                          step.relu);
            // The output counts as fully stored, so the planes that neither input has must really
            // be written.
            std::fill(po + longer.stored * plane, po + out.channels * plane, 0.0F);
            return;
        }
        case Kind::maxPool: {
            const Value& in = plan.values[step.inputs[0]];
            const Value& out = plan.values[step.output];
            const float* input = at(step.inputs[0]);
            float* output = at(step.output);
            for (int c = 0; c < in.channels; ++c) {
                for (int y = 0; y < out.height; ++y) {
                    const float* row =
                        input + c * in.plane() + static_cast<std::ptrdiff_t>(2 * y) * in.width;
                    kernels::pairMaximumRow(
                        row, row + in.width,
                        output + c * out.plane() + static_cast<std::ptrdiff_t>(y) * out.width,
                        out.width);
                }
            }
            return;
        }
        case Kind::block:
            runBlock(plan, step, arena);
            return;
        case Kind::strideTwoBlock:
            runStrideTwoBlock(plan, step, arena);
            return;
        case Kind::output: {
            const Value& in = plan.values[step.inputs[0]];
            const float* input = at(step.inputs[0]);
            // Writes into the caller's matrix, not the arena, so the result outlasts the next run
            // on this thread.
            auto* out = outputs[step.output].ptr<float>();
            const std::ptrdiff_t plane = in.plane();
            // Collects the channels of each pixel side by side: with two channels, the first four
            // floats are both channels of pixel 0 and then both of pixel 1.
            for (std::ptrdiff_t p = 0; p < plane; ++p) {
                for (int c = 0; c < in.channels; ++c) {
                    out[p * in.channels + c] = input[c * plane + p];
                }
            }
            return;
        }
    }
}

}  // namespace

BlazeFaceGraph::BlazeFaceGraph(std::unique_ptr<Plan> plan) : plan_(std::move(plan)) {}
BlazeFaceGraph::~BlazeFaceGraph() = default;

std::unique_ptr<BlazeFaceGraph> BlazeFaceGraph::load(const std::string& onnxFile, int side,
                                                     std::string* reason) {
    // Passes a function instead of a loaded net, because the layers have to be made while
    // build()'s recorders are registered.
    return build([&] { return cv::dnn::readNetFromONNX(onnxFile); }, side, side, reason);
}

std::unique_ptr<BlazeFaceGraph> BlazeFaceGraph::build(const std::function<cv::dnn::Net()>& make,
                                                      int height, int width, std::string* reason) {
    auto fail = [&](std::string why) -> std::unique_ptr<BlazeFaceGraph> {
        if (reason != nullptr) {
            *reason = std::move(why);
        }
        return nullptr;
    };
    // The input convolution is 5x5, so smaller pictures are turned away before the net is even
    // loaded.
    if (height < 5 || width < 5) {
        return fail("an input of " + std::to_string(height) + "x" + std::to_string(width));
    }
    Recording recorded;
    std::vector<Node> nodes;
    std::vector<std::string> outputs;
    try {
        // Under the lock that keeps our layers' makers from anyone else's: ours record above
        // them while the net and every layer of it are made.
        cv::dnn::Net net = makeNetWithOwnLayers([&] {
            // Lives just inside this function, so the recording makers are gone again before
            // makeNetWithOwnLayers() returns.
            const Recorders recorders(recorded);
            cv::dnn::Net made = make();
            if (!made.empty()) {
                // OpenCV may make a layer's object only when it is first asked for. Asking for
                // each one here makes that happen while the recorders still stand.
                for (const cv::String& name : made.getLayerNames()) {
                    (void)made.getLayer(name);
                }
            }
            return made;
        });
        if (net.empty()) {
            return fail("the net is empty");
        }
        const std::vector<cv::String> names = net.getLayerNames();
        // The names leave out the input layer, which has id 0, so one more entry lets ids index
        // the nodes directly.
        nodes.resize(names.size() + 1);
        std::map<const cv::dnn::Layer*, int> idOf;
        idOf[net.getLayer(0).get()] = 0;
        for (const cv::String& name : names) {
            const int id = net.getLayerId(name);
            // An id of 0 or less, or one past the count of layers, would fall on the input's node
            // or outside the vector.
            if (id <= 0 || static_cast<std::size_t>(id) >= nodes.size()) {
                return fail("layer " + name + " has an unexpected id");
            }
            Node& node = nodes[id];
            node.layer = net.getLayer(id);
            node.name = name;
            node.type = node.layer->type;
            idOf[node.layer.get()] = id;
            const auto params = recorded.params.find(node.layer.get());
            // No record means that the layer's type is not one of those Recorders registers, so
            // its parameters are unknown.
            if (params == recorded.params.end()) {
                return fail(node.type + " layer " + name + ": not a layer ours runs here");
            }
            node.params = params->second;
            std::vector<MatShape> in;
            std::vector<MatShape> out;
            // Shapes are fixed here for this one input size in NHWC order; run() accepts no other.
            net.getLayerShapes(MatShape{1, height, width, 3}, id, in, out);
            if (out.size() != 1) {
                return fail(node.type + " layer " + name + ": not one output");
            }
            node.shape = out[0];
        }
        for (std::size_t id = 1; id < nodes.size(); ++id) {
            for (const cv::Ptr<cv::dnn::Layer>& input : net.getLayerInputs(static_cast<int>(id))) {
                const auto from = idOf.find(input.get());
                // Layers come in the order they run: each reads only layers before it.
                if (from == idOf.end() || from->second >= static_cast<int>(id)) {
                    return fail(nodes[id].type + " layer " + nodes[id].name +
                                ": reads a layer that does not come before it");
                }
                nodes[id].inputs.push_back(from->second);
                // Both directions are filled together, in rising id order, and a repeated input is
                // entered twice in each.
                nodes[from->second].consumers.push_back(static_cast<int>(id));
            }
        }
        for (const cv::String& name : net.getUnconnectedOutLayersNames()) {
            outputs.push_back(name);
        }
        // Sorting by name fixes the order in which run() fills its outputs; outputNames() gives
        // callers the same order.
        std::sort(outputs.begin(), outputs.end());
    } catch (const cv::Exception& e) {
        return fail(std::string("the net does not load: ") + e.what());
    }
    auto plan = std::make_unique<Plan>();
    plan->height = height;
    plan->width = width;
    try {
        Lowering lowering(nodes, *plan);
        lowering.run(outputs);
    } catch (const Refusal& refusal) {
        return fail(refusal.reason);
    }
    // Must come before placeBuffers(), which merges buffers and so breaks the rule of one writer
    // for each, and which also has to place the scratch that fusing adds.
    fuseBlocks(*plan);
    placeBuffers(*plan);
    return std::unique_ptr<BlazeFaceGraph>(new BlazeFaceGraph(std::move(plan)));
}

// Const, and working in the calling thread's arena, so the plan is not changed by a run.
void BlazeFaceGraph::run(const cv::Mat& image, std::vector<cv::Mat>& outputs) const {
    const Plan& plan = *plan_;
    // The shapes and offsets were worked out for one size, so a picture of another size is an
    // error of the caller and throws instead of being resized.
    if (image.dims != 2 || image.rows != plan.height || image.cols != plan.width ||
        (image.type() != CV_8UC3 && image.type() != CV_32FC3)) {
        throw std::invalid_argument("the net takes a " + std::to_string(plan.width) + "x" +
                                    std::to_string(plan.height) +
                                    " image of three 8-bit or float channels");
    }
    outputs.resize(plan.outputShapes.size());
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const MatShape& shape = plan.outputShapes[i];
        // Keeps the memory when shape and type already match, so a caller that passes the same
        // vector again avoids new allocations, and headers it kept from the last run see the new
        // numbers.
        outputs[i].create(static_cast<int>(shape.size()), shape.data(), CV_32F);
    }
    float* arena = arenaOf(plan.arenaFloats);
    for (const Step& step : plan.steps) {
        runStep(plan, step, image, arena, outputs);
    }
}

const std::vector<std::string>& BlazeFaceGraph::outputNames() const {
    return plan_->outputNames;
}

// What one run of this net needs, which may be less than the thread's arena holds.
std::size_t BlazeFaceGraph::arenaBytes() const {
    return plan_->arenaFloats * sizeof(float);
}

// Counts the calling thread's arena alone: the largest net run on it so far, or 0 before the first
// run.
std::size_t BlazeFaceGraph::threadArenaBytes() {
    return threadArena().size * sizeof(float);
}

}  // namespace vertavo

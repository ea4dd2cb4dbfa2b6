// The V4L2 adapter without a camera: discovery, holders and access on fixture trees, frame
// conversion on synthetic buffers, and the session's failures through the real pipeline.
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <sstream>

#include "camera/camera_pipeline.h"
#include "camera/camera_queue.h"
#include "camera/fake_v4l2_driver.h"
#include "camera/frame_analysis.h"
#include "fakes/fake_clock.h"
#include "platform/linux/proc_camera_users.h"
#include "platform/linux/v4l2_camera_access.h"
#include "platform/linux/v4l2_capture_session.h"
#include "platform/linux/v4l2_device_provider.h"
#include "platform/linux/v4l2_frame.h"

namespace vertavo {
namespace {

namespace fs = std::filesystem;

// The pid that stands for this process. provider() passes it on, and the holders test gives one of
// its fake processes the same number, 4242, to see that process left out.
constexpr pid_t kSelf = 4242;

// Capabilities as the drivers report them in device_caps.
constexpr std::uint32_t kCapture = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
// Neither kMetadata nor kCodec carries V4L2_CAP_VIDEO_CAPTURE, although both can stream, so a test
// can use them for nodes the provider has to pass over. Streaming alone does not make a camera.
constexpr std::uint32_t kMetadata = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
constexpr std::uint32_t kCodec = V4L2_CAP_VIDEO_M2M | V4L2_CAP_STREAMING;

// A /dev and /sys tree made for one test; removed afterwards.
class DevTree {
  public:
    DevTree() {
        // mkdtemp writes the final name over the six X characters, so it needs a modifiable buffer
        // and cannot take the path expression directly.
        std::string pattern = (fs::temp_directory_path() / "vertavo-v4l2-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        fs::create_directories(dev());
        fs::create_directories(root_ / "sys/class/video4linux");
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the whole test program.
    ~DevTree() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // A copy would share root_, and the first of the two to be destroyed would delete the tree
    // under the other. The function from probe() also holds a pointer to this very object.
    DevTree(const DevTree&) = delete;
    DevTree& operator=(const DevTree&) = delete;

    [[nodiscard]] fs::path dev() const { return root_ / "dev"; }
    [[nodiscard]] fs::path sys() const { return root_ / "sys"; }

    // A node the fake probe answers for.
    void node(const std::string& name, std::uint32_t caps, const std::string& card = "HD Webcam",
              const std::string& bus = "usb-0000:00:14.0-8") {
        // A node has two halves that must stay in step: the plain file, which a directory scan or
        // a stat can see, and the entry in nodes_, which says what opening it would report. The
        // lock covers just the map and the counter.
        std::ofstream(dev() / name) << "node";
        std::lock_guard lock(mutex_);
        nodes_[dev() / name] = V4l2NodeInfo{true, 0, caps, "uvcvideo", card, bus};
    }
    // A node this user may not open; sysfs tells its index.
    void lockedNode(const std::string& name, int sysfsIndex) {
        std::ofstream(dev() / name) << "node";
        {
            std::lock_guard lock(mutex_);
            // The entry reports a failed open with EACCES and no capabilities, so the provider
            // cannot learn from the probe what kind of node this is and has only the index file
            // below to go by.
            nodes_[dev() / name] = V4l2NodeInfo{false, EACCES, 0, {}, {}, {}};
        }
        fs::create_directories(sys() / "class/video4linux" / name);
        std::ofstream(sys() / "class/video4linux" / name / "index") << sysfsIndex << "\n";
    }
    void byId(const std::string& link, const std::string& target) {
        fs::create_directories(dev() / "v4l/by-id");
        // The link is relative, as udev makes it: from dev/v4l/by-id, "../../video0" leads back to
        // dev/video0 inside this tree. An absolute /dev path would lead out to the real machine.
        fs::create_symlink(fs::path("../..") / target, dev() / "v4l/by-id" / link);
    }
    // Another camera at the same number: a new node file (made beside the old one, so it is
    // surely another inode) replaces the old.
    void replug(const std::string& name, std::uint32_t caps, const std::string& card) {
        std::ofstream(dev() / (name + ".new")) << "node";
        // The rename puts the new file in place in one step, so the name exists throughout. The
        // bus stays the default one of node(), so with an unchanged card the camera keeps its
        // bus-and-card id.
        fs::rename(dev() / (name + ".new"), dev() / name);
        std::lock_guard lock(mutex_);
        nodes_[dev() / name] = V4l2NodeInfo{true, 0, caps, "uvcvideo", card, "usb-0000:00:14.0-8"};
    }
    void unplug(const std::string& name) {
        // With the map entry gone as well, a later probe of this path answers ENOENT, as for a
        // node that is not there.
        fs::remove(dev() / name);
        std::lock_guard lock(mutex_);
        nodes_.erase(dev() / name);
    }

    // How often the probe has run over all nodes, which lets a test tell a remembered answer from
    // a node that was opened again.
    [[nodiscard]] int probes() const {
        std::lock_guard lock(mutex_);
        return probes_;
    }

    [[nodiscard]] V4l2Probe probe() const {
        // The returned function keeps a pointer to this tree, so the tree must outlive every
        // provider made from it. It may run on a pipeline's thread while the test changes nodes,
        // hence the lock. The mutex and the counter are mutable because probing leaves the tree
        // itself unchanged.
        return [this](const fs::path& node) {
            std::lock_guard lock(mutex_);
            ++probes_;
            const auto it = nodes_.find(node);
            return it != nodes_.end() ? it->second : V4l2NodeInfo{false, ENOENT, 0, {}, {}, {}};
        };
    }
    [[nodiscard]] std::shared_ptr<V4l2DeviceProvider> provider(
        const fs::path& proc = "/nonexistent") const {
        // Each call builds a new provider. A test about what a provider remembers between two
        // looks has to hold on to one, as ANodeIsAskedAgainOnlyWhenItChanged does.
        return std::make_shared<V4l2DeviceProvider>(V4l2Roots{dev(), proc, sys(), kSelf}, probe());
    }

  private:
    fs::path root_;
    mutable std::mutex mutex_;
    std::map<fs::path, V4l2NodeInfo> nodes_;
    mutable int probes_ = 0;
};

// Who holds the node: this user's processes whose descriptors lead to it (the device number
// for a character node), ourselves never; unreadable or odd entries are passed over.
TEST(CameraHoldersTest, NamesTheOtherProcessesWithADescriptorOnTheNode) {
    DevTree tree;
    tree.node("video0", kCapture);
    tree.node("video1", kCapture);
    const fs::path proc = tree.dev().parent_path() / "proc";
    // Builds proc/<pid> the way the kernel lays it out: a comm file ending in a newline and one
    // numbered link in fd for each open file. The names expected below have no newline, so the
    // reader must strip it.
    auto process = [&](const std::string& pid, const std::string& comm,
                       const std::vector<fs::path>& fds) {
        fs::create_directories(proc / pid / "fd");
        std::ofstream(proc / pid / "comm") << comm << "\n";
        int n = 0;
        for (const fs::path& target : fds) {
            fs::create_symlink(target, proc / pid / "fd" / std::to_string(n++));
        }
    };
    // The wanted node is the second descriptor here, so looking at the first link alone would miss
    // this process. Process 20 below starts with a dangling link, which must not end the search
    // either.
    process("300", "firefox", {tree.dev() / "video1", tree.dev() / "video0"});
    process("20", "chrome", {"/nonexistent", tree.dev() / "video0"});
    process("4242", "vertavo", {tree.dev() / "video0"});  // ourselves
    process("77", "editor", {tree.dev() / "video1"});
    // An entry whose name is not a number, such as the real /proc/self, is no process of its own
    // and must not be counted.
    fs::create_directories(proc / "self");
    fs::create_directories(proc / "55");  // no fd folder (another user's process)
    const auto holders = cameraHolders(proc, tree.dev() / "video0", kSelf);
    // Of the six entries two remain: 4242 is this process, 77 holds only video1, 55 has no
    // descriptors to read and "self" is not a pid. The result is ordered by pid, so 20 comes
    // before 300 although it was created later.
    ASSERT_EQ(holders.size(), 2U);
    EXPECT_EQ(holders[0].pid, 20);
    EXPECT_EQ(holders[0].name, "chrome");
    EXPECT_EQ(holders[1].pid, 300);
    EXPECT_EQ(holders[1].name, "firefox");
    // A node that does not exist cannot be matched with anything, and the answer is an empty list
    // rather than an error.
    EXPECT_TRUE(cameraHolders(proc, tree.dev() / "missing", kSelf).empty());
}

TEST(V4l2DeviceProviderTest, DefaultIsTheFirstCaptureNodeByNumberWithItsByIdName) {
    DevTree tree;
    tree.node("video0", kMetadata);  // a webcam's metadata node comes first: skipped
    tree.node("video1", kCapture);
    tree.node("video2", kCapture, "Second Camera", "usb-0000:00:14.0-2");
    tree.node("video10", kCodec);
    // Both links belong to the same webcam. The id must come from the link that leads to the
    // chosen node, video1, and not from the first link in the folder.
    tree.byId("usb-Acme_HD_Webcam_0001-video-index1", "video0");
    tree.byId("usb-Acme_HD_Webcam_0001-video-index0", "video1");
    std::ofstream(tree.dev() / "videodev") << "not a node";

    const auto device = tree.provider()->defaultV4l2Device();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->path(), tree.dev() / "video1");
    // The path lies in the temporary tree, while the kernel path is built from the node's name
    // alone and stays /dev/video1 wherever the tree is.
    EXPECT_EQ(device->kernelPath(), "/dev/video1");
    EXPECT_EQ(device->uniqueId(), "usb-Acme_HD_Webcam_0001-video-index0");
    EXPECT_TRUE(device->isConnected());
    EXPECT_FALSE(device->isInUseByAnotherApplication());  // only this process maps video1
}

TEST(V4l2DeviceProviderTest, NodesAreOrderedByNumberAndWithoutALinkTheIdIsBusAndCard) {
    DevTree tree;
    // As text "video10" sorts before "video2", and it is also created first, so only a comparison
    // of the numbers 10 and 2 picks the integrated camera.
    tree.node("video10", kCapture, "Later Camera", "usb-3");
    tree.node("video2", kCapture, "Integrated Camera", "usb-0000:00:14.0-8");
    const auto device = tree.provider()->defaultVideoDevice();
    ASSERT_TRUE(device);
    // Without a by-id link the id is the bus, a colon and the card name. It therefore depends on
    // the port, not on the video number.
    EXPECT_EQ(device->uniqueId(), "usb-0000:00:14.0-8:Integrated Camera");
    // The same camera found again (as after replugging into the same port) has the same id.
    EXPECT_EQ(tree.provider()->defaultVideoDevice()->uniqueId(), device->uniqueId());
}

// Checked twice: with an empty /dev, and with nodes that exist but lack the capture capability.
// Both give a null device and no error.
TEST(V4l2DeviceProviderTest, NoCaptureNodeMeansNoCamera) {
    DevTree tree;
    EXPECT_EQ(tree.provider()->defaultVideoDevice(), nullptr);
    tree.node("video0", kMetadata);
    tree.node("video1", kCodec);
    tree.node("video2", 0);  // QUERYCAP failed
    EXPECT_EQ(tree.provider()->defaultVideoDevice(), nullptr);
}

TEST(V4l2DeviceProviderTest, ALockedNodeCountsUnlessSysfsSaysItIsSecondary) {
    DevTree tree;
    tree.lockedNode("video0", 1);  // metadata node of a camera we may not open
    // Both locked nodes have index 1, so sysfs marks them as secondary nodes and neither may be
    // offered as a camera.
    tree.lockedNode("video1", 1);
    EXPECT_EQ(tree.provider()->defaultVideoDevice(), nullptr);
    tree.lockedNode("video3", 0);
    tree.node("video4", kCapture);
    const auto device = tree.provider()->defaultV4l2Device();
    ASSERT_TRUE(device);
    // The locked video3 wins over video4, which would open. Falling through to video4 would hide
    // from the user that the first camera is there but refused.
    EXPECT_EQ(device->path(), tree.dev() / "video3");
    EXPECT_FALSE(device->isConnected());  // exists but does not open
}

TEST(V4l2DeviceProviderTest, AnUnpluggedCameraIsNoLongerConnected) {
    DevTree tree;
    tree.node("video0", kCapture);
    const auto device = tree.provider()->defaultVideoDevice();
    ASSERT_TRUE(device);

    // Replugged between two looks, the camera is a new node: the old device stays
    // disconnected, a fresh one with the same id is connected.
    tree.replug("video0", kCapture, "HD Webcam");
    // The path exists again at this point, so a check by name would say connected. The device has
    // to compare the node file it was made from with the one there now.
    EXPECT_FALSE(device->isConnected());
    const auto again = tree.provider()->defaultVideoDevice();
    ASSERT_TRUE(again);
    // Bus and card are the same as before, and so is the id, which lets a caller recognise the
    // camera although the device object is a new one.
    EXPECT_EQ(again->uniqueId(), device->uniqueId());
    EXPECT_TRUE(again->isConnected());

    tree.unplug("video0");
    EXPECT_FALSE(again->isConnected());
    EXPECT_EQ(tree.provider()->defaultVideoDevice(), nullptr);
}

TEST(V4l2DeviceProviderTest, ANodeIsAskedAgainOnlyWhenItChanged) {
    DevTree tree;
    tree.node("video0", kMetadata);
    tree.node("video1", kCapture, "First");
    // One provider is kept for the whole test, since the remembered answers belong to it.
    const auto provider = tree.provider();
    ASSERT_TRUE(provider->defaultVideoDevice());
    const int first = tree.probes();
    // The first look asks both nodes once: video0, which turns out to be metadata only, and
    // video1.
    EXPECT_EQ(first, 2);
    EXPECT_EQ(provider->defaultVideoDevice()->uniqueId(), "usb-0000:00:14.0-8:First");
    EXPECT_EQ(tree.probes(), first);  // the nodes were not opened again

    // Another camera plugged in at the same number is a new node file: asked again.
    tree.replug("video1", kCapture, "Second");
    EXPECT_EQ(provider->defaultVideoDevice()->uniqueId(), "usb-0000:00:14.0-8:Second");
    // Only the replaced video1 is probed again, which makes 3 in all. The answer for the unchanged
    // video0 is still used.
    EXPECT_EQ(tree.probes(), first + 1);
}

TEST(V4l2CameraAccessTest, TheNodesPermissionDecides) {
    DevTree tree;
    tree.node("video0", kCapture);
    const auto provider = tree.provider();
    // The error is what the injected check returns for the node, with 0 for access granted. Only a
    // refusal counts against the user; a node that has vanished is reported as authorized, so that
    // the lack of a camera is not shown as a permission problem.
    const struct {
        int error;
        CameraAuthorization expected;
    } cases[] = {
        {0, CameraAuthorization::authorized},      {EACCES, CameraAuthorization::denied},
        {EPERM, CameraAuthorization::denied},      {EROFS, CameraAuthorization::restricted},
        {ENOENT, CameraAuthorization::authorized},  // gone: the pipeline says no camera
    };
    for (const auto& c : cases) {
        fs::path asked;
        V4l2CameraAccess access(provider, [&](const fs::path& node) {
            // Recording the path shows that the check was made on the node the provider would
            // choose, not on some fixed name.
            asked = node;
            return c.error;
        });
        EXPECT_EQ(access.authorizationStatus(), c.expected) << c.error;
        EXPECT_EQ(asked, tree.dev() / "video0");
        std::optional<bool> granted;
        access.requestAccess([&](bool g) { granted = g; });
        // The callback has to run before requestAccess returns, because it writes to a local
        // variable. If it did not run, the empty optional would differ from both true and false
        // and the test would fail.
        EXPECT_EQ(granted, c.expected == CameraAuthorization::authorized) << c.error;
    }
}

TEST(V4l2CameraAccessTest, NoCameraIsNotADenial) {
    DevTree tree;
    // The check would refuse any node, but without a camera there is no node to ask about, so its
    // EACCES must not show in the result.
    V4l2CameraAccess access(tree.provider(), [](const fs::path&) { return EACCES; });
    EXPECT_EQ(access.authorizationStatus(), CameraAuthorization::authorized);
}

TEST(V4l2CameraAccessTest, TheRealCheckReadsTheFileMode) {
    // Root passes the mode bits, so 0444 would not be refused and the first expectation below
    // could not hold.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may read and write any node";
    }
    DevTree tree;
    tree.node("video0", kCapture);
    ::chmod((tree.dev() / "video0").c_str(), 0444);
    // Mode 0444 still allows reading. It must count as refused all the same, because the camera
    // has to be opened for reading and writing.
    EXPECT_EQ(V4l2CameraAccess::systemAccessCheck(tree.dev() / "video0"), EACCES);
    ::chmod((tree.dev() / "video0").c_str(), 0666);
    EXPECT_EQ(V4l2CameraAccess::systemAccessCheck(tree.dev() / "video0"), 0);
}

// YUYV with a padded stride: Y0 U Y1 V per two pixels.
std::vector<std::uint8_t> yuyvPicture(int width, int height, int stride, std::uint8_t y) {
    // The whole buffer starts as 0xEE and only the pixel bytes are overwritten, so the padding at
    // the end of each row differs from the picture.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(stride) * height, 0xEE);
    for (int row = 0; row < height; ++row) {
        // One step is four bytes, which hold two pixels, so the width must be even. With width 64
        // and stride 160, the loop fills bytes 0 to 127 of a row and leaves 32 bytes of padding.
        for (int x = 0; x < width * 2; x += 4) {
            std::uint8_t* p = &data[static_cast<std::size_t>(row) * stride + x];
            p[0] = y;
            // 128 is the neutral value for both colour components, so the picture is grey and its
            // brightness depends on y alone.
            p[1] = 128;
            p[2] = y;
            p[3] = 128;
        }
    }
    return data;
}

TEST(V4l2FrameTest, YuyvIsConvertedToBgrHonouringTheStride) {
    const V4l2Format format{V4L2_PIX_FMT_YUYV, 64, 48, 64 * 2 + 32};
    const auto data = yuyvPicture(64, 48, format.bytesPerLine, 200);
    V4l2Frame frame(format, data.data(), data.size());
    const cv::Mat image = frame.image();
    ASSERT_EQ(image.type(), CV_8UC3);
    EXPECT_EQ(image.size(), cv::Size(64, 48));
    const cv::Vec3b pixel = image.at<cv::Vec3b>(47, 63);
    for (int c = 0; c < 3; ++c) {
        // Studio range puts black at 16 and white at 235, and 1.164 is about 255/219, which
        // stretches that to 0 to 255. For 200 this gives 1.164 * 184, about 214, on all three
        // channels.
        EXPECT_NEAR(pixel[c], 1.164 * (200 - 16), 3);  // grey: studio-range Y 200
    }
    // Equal data pointers mean that the second call handed out the same pixels rather than
    // converting the buffer again.
    EXPECT_EQ(frame.image().data, image.data);  // converted once
}

// A small JPEG as webcams send it: left half blue-green, right half red.
std::vector<std::uint8_t> jpegPicture() {
    // OpenCV scalars are in BGR order, so this is blue 200, green 120, red 10. The two halves
    // differ strongly in blue and red, which makes swapped channels show at once.
    cv::Mat picture(48, 64, CV_8UC3, cv::Scalar(200, 120, 10));
    picture(cv::Rect(32, 0, 32, 48)).setTo(cv::Scalar(20, 30, 220));
    std::vector<std::uint8_t> jpeg;
    cv::imencode(".jpg", picture, jpeg);
    return jpeg;
}

// The header segments before the picture data, by marker: {offset, length with the marker}.
std::vector<std::pair<std::size_t, std::size_t>> jpegSegments(const std::vector<std::uint8_t>& jpeg,
                                                              std::uint8_t marker) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    std::size_t at = 2;  // after SOI
    // Stops at the start-of-scan marker 0xDA, since entropy-coded data follows it and no longer
    // splits into segments. It also stops when a marker is not where one should be or fewer than
    // four bytes are left.
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
        // The length field is big-endian and counts its own two bytes but not the marker, so 2 is
        // added. For example, FF C4 00 1F gives 2 + 0 + 31 = 33 bytes, and the next marker is 33
        // bytes further on.
        const std::size_t length = 2 + (std::size_t{jpeg[at + 2]} << 8U) + jpeg[at + 3];
        if (jpeg[at + 1] == marker) {
            found.emplace_back(at, length);
        }
        at += length;
    }
    return found;
}

void expectTwoHalves(const cv::Mat& image, const char* name) {
    // A failed ASSERT leaves only this helper and not the test that called it. It still protects
    // the pixel reads below from an empty or smaller image.
    ASSERT_EQ(image.type(), CV_8UC3) << name;
    ASSERT_EQ(image.size(), cv::Size(64, 48)) << name;
    // Columns 8 and 56 lie well away from the border at column 32, where compression may mix the
    // two colours. The tolerance of 6 allows for the loss in flat areas.
    const cv::Vec3b left = image.at<cv::Vec3b>(24, 8);
    const cv::Vec3b right = image.at<cv::Vec3b>(24, 56);
    EXPECT_NEAR(left[0], 200, 6) << name;  // BGR order, not RGB
    EXPECT_NEAR(left[2], 10, 6) << name;
    EXPECT_NEAR(right[0], 20, 6) << name;
    EXPECT_NEAR(right[2], 220, 6) << name;
}

TEST(V4l2FrameTest, MjpegIsDecodedToBgr) {
    const auto jpeg = jpegPicture();
    // Motion JPEG often leaves out the Huffman tables and relies on the standard ones.
    auto withoutTables = jpeg;
    // 0xC4 marks a segment of Huffman tables. The assertion makes sure the encoder wrote some, as
    // otherwise the case below would decode an unchanged picture and prove nothing.
    const auto tables = jpegSegments(jpeg, 0xC4);
    ASSERT_FALSE(tables.empty());
    // Erased from the last to the first: removing a segment shifts all that follows, so going
    // forwards would make the offsets still to come wrong.
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
        withoutTables.erase(
            withoutTables.begin() + static_cast<std::ptrdiff_t>(it->first),
            withoutTables.begin() + static_cast<std::ptrdiff_t>(it->first + it->second));
    }
    // Many webcams end each frame with stray bytes before the end marker: a warning, not damage.
    auto strayBytes = jpeg;
    // The last two bytes are the end marker FF D9, so the 16 zero bytes go in just before it.
    strayBytes.insert(strayBytes.end() - 2, 16, 0x00);
    const struct {
        const char* name;
        std::uint32_t fourcc;
        const std::vector<std::uint8_t>& data;
    } cases[] = {
        {"MJPEG", V4L2_PIX_FMT_MJPEG, jpeg},
        {"JPEG", V4L2_PIX_FMT_JPEG, jpeg},
        {"no Huffman tables", V4L2_PIX_FMT_MJPEG, withoutTables},
        {"stray bytes before the end", V4L2_PIX_FMT_MJPEG, strayBytes},
    };
    for (const auto& c : cases) {
        // A compressed picture has no fixed row length, so the stride is given as 0 and must not
        // be checked as it is for YUYV.
        V4l2Frame frame({c.fourcc, 64, 48, 0}, c.data.data(), c.data.size());
        const cv::Mat image = frame.image();
        expectTwoHalves(image, c.name);
        EXPECT_EQ(frame.image().data, image.data) << c.name;  // decoded once
    }
}

TEST(V4l2FrameTest, ABadBufferIsAFrameWithoutAnImage) {
    const V4l2Format yuyv{V4L2_PIX_FMT_YUYV, 64, 48, 128};
    const auto full = yuyvPicture(64, 48, 128, 100);
    const std::vector<std::uint8_t> garbage(500, 0x42);
    const auto jpeg = jpegPicture();
    // 0xC0 marks the baseline frame header, which holds the picture's size. Exactly one is
    // expected, and the two damaged copies below are made from its offset.
    const auto frame = jpegSegments(jpeg, 0xC0);
    ASSERT_EQ(frame.size(), 1U);
    auto noHeight = jpeg;  // SOF0: length, precision, then the height
    // Counted from the segment's start, bytes 0 and 1 are the marker, 2 and 3 the length, 4 the
    // precision and 5 and 6 the height. Setting the last two to 0 makes the header claim a picture
    // without rows.
    noHeight[frame[0].first + 5] = 0;
    noHeight[frame[0].first + 6] = 0;
    auto noSoi = jpeg;
    // Turns the leading FF D8 into FF 00 and leaves the rest of the picture intact.
    noSoi[1] = 0x00;
    const V4l2Format mjpeg{V4L2_PIX_FMT_MJPEG, 64, 48, 0};
    const struct {
        const char* name;
        V4l2Format format;
        const std::uint8_t* data;
        std::size_t size;
        // What the driver said about the buffer. The two rows with true carry good data, so only
        // this flag can make their image empty; in the others the content or the format has to be
        // refused.
        bool damaged;
    } cases[] = {
        {"flagged by the driver", yuyv, full.data(), full.size(), true},
        {"short", yuyv, full.data(), full.size() - 1, false},
        {"empty", yuyv, full.data(), 0, false},
        {"stride below the width",
         {V4L2_PIX_FMT_YUYV, 64, 48, 100},
         full.data(),
         full.size(),
         false},
        {"not a jpeg", mjpeg, garbage.data(), garbage.size(), false},
        {"a jpeg without its start marker", mjpeg, noSoi.data(), noSoi.size(), false},
        {"a jpeg cut inside its header", mjpeg, jpeg.data(), frame[0].first + 4, false},
        {"a jpeg that claims no height", mjpeg, noHeight.data(), noHeight.size(), false},
        {"a flagged jpeg", mjpeg, jpeg.data(), jpeg.size(), true},
        {"unknown format", {V4L2_PIX_FMT_RGB24, 64, 48, 192}, full.data(), full.size(), false},
    };
    for (const auto& c : cases) {
        // Making the frame succeeds in every case. The failure shows as an empty image when the
        // picture is asked for, which is how the pipeline can drop it.
        V4l2Frame frame(c.format, c.data, c.size, c.damaged);
        EXPECT_TRUE(frame.image().empty()) << c.name;
    }
}

// The real session over nodes that are not cameras, through the real pipeline.
TEST(V4l2CaptureSessionTest, NodesThatAreNotCamerasFailWithTheRightReports) {
    DevTree tree;
    tree.node("video0", kCapture);  // the probe says capture, but it is a plain file
    std::vector<std::string> errors;
    std::mutex mutex;
    auto session = std::make_shared<V4l2CaptureSession>();
    {
        // The detector factory is null because neither start gets as far as delivering a frame.
        CameraPipeline pipeline(tree.provider(), session, nullptr,
                                std::make_shared<testing::FakeClock>());
        pipeline.setOnStatus(
            [&](std::optional<std::string> e, std::optional<std::string>, std::int64_t) {
                // Statuses arrive on the pipeline's thread, so the list is locked while the
                // pipeline lives.
                std::lock_guard lock(mutex);
                errors.push_back(e.value_or("ok"));
            });
        pipeline.start(1, 0.5);  // opens, but VIDIOC_QUERYCAP is not understood
        pipeline.waitUntilIdle();
        // A node that exists but does not open (even for root): the open's error is passed on.
        fs::remove(tree.dev() / "video0");
        // Opening a directory for writing fails with EISDIR for any user, root included, so the
        // result does not depend on who runs the test. The probe still describes video0 as a
        // capture node, which is why it is tried at all.
        fs::create_directory(tree.dev() / "video0");
        pipeline.start(2, 0.5);
        pipeline.waitUntilIdle();
    }
    // The pipeline was destroyed at the end of the block above, so nothing can add to the list any
    // more and it is read without the lock.
    ASSERT_EQ(errors.size(), 2U);
    EXPECT_EQ(errors[0], "This camera does not support posture monitoring.");
    EXPECT_EQ(errors[1], std::system_category().message(EISDIR));
    EXPECT_FALSE(session->isStreaming());
}

// The session's streaming path against a scripted driver, through the real pipeline.
class AtomicClock final : public Clock {
  public:
    // Wall time and uptime are the same number here. The value is atomic because the test sets it
    // while the pipeline reads it on another thread.
    [[nodiscard]] WallTime now() const override { return uptime_; }
    [[nodiscard]] double uptime() const override { return uptime_; }
    void set(double t) { uptime_ = t; }

  private:
    std::atomic<double> uptime_{0.0};
};

// Remembers the top-left pixel of every frame it is shown.
class PixelDetector final : public FaceDetector {
  public:
    // Held by shared pointer, because the detector itself belongs to the pipeline while the test
    // reads the log from outside.
    struct Log {
        std::mutex mutex;
        std::vector<cv::Vec3b> pixels;
    };
    explicit PixelDetector(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    [[nodiscard]] std::string name() const override { return "pixel"; }
    [[nodiscard]] FaceDetectionResult detect(const cv::Mat& frame) override {
        std::lock_guard lock(log_->mutex);
        log_->pixels.push_back(frame.at<cv::Vec3b>(0, 0));
        // One fixed face is reported whatever the frame shows, so a test can judge delivery by the
        // logged pixels alone.
        return FaceDetectionResult::found({FaceObservation{0.9F, {0.4, 0.3, 0.2, 0.2}, 0.0}});
    }

  private:
    std::shared_ptr<Log> log_;
};

// The expected pixel for a buffer filled with one byte value. It goes through the same conversion
// as the streamed frames, so the streaming tests check which frames arrive and not how colours are
// rounded.
cv::Vec3b yuyvPixel(std::uint8_t value) {
    const std::vector<std::uint8_t> data(640 * 480 * 2, value);
    V4l2Frame frame({V4L2_PIX_FMT_YUYV, 640, 480, 1280}, data.data(), data.size());
    return frame.image().at<cv::Vec3b>(0, 0);
}

// Runs the real pipeline and session over a scripted driver. The test feeds frames and faults to
// the driver, then reads the outcome from three places: statuses from the callback, pixels from
// the detector's log and the driver's counts. Waiting for a status or for idle must come before
// reading, since the work happens on other threads.
class V4l2StreamingTest : public ::testing::Test {
  protected:
    V4l2StreamingTest() {
        tree.node("video0", kCapture);
        tree.byId("usb-Acme_Cam-video-index0", "video0");
        pipeline = std::make_unique<CameraPipeline>(
            tree.provider(), session, [log = log] { return std::make_unique<PixelDetector>(log); },
            clock);
        pipeline->setOnStatus(
            [this](std::optional<std::string> e, std::optional<std::string> id, std::int64_t) {
                std::lock_guard lock(mutex);
                // A start that worked is kept as "ok " and the camera's id, a failure as its
                // message, so one list holds both in the order they came.
                statuses.push_back(e ? *e : "ok " + id.value_or("?"));
                statusChanged.notify_all();
            });
    }
    // The pipeline must go first. The mutex, the condition variable and the list are declared
    // after it and would otherwise be destroyed before it, while its callback could still use
    // them.
    ~V4l2StreamingTest() override { pipeline.reset(); }

    // One batch of frames at uptime t, returned to the driver before this returns.
    void frames(double t, std::initializer_list<std::uint8_t> values, bool damaged = false) {
        // The clock is set before the frames are handed over, because whether a frame is admitted
        // depends on the time at which it arrives.
        clock->set(t);
        driver->capture(values, damaged);
        // All 4 buffers being queued again means that this batch has been taken and handed back,
        // so the next batch cannot mix with it or meet the wrong time.
        driver->waitUntilQueued(4);
    }
    std::vector<std::string> waitForStatuses(std::size_t count) {
        std::unique_lock lock(mutex);
        // After 30 seconds the list is returned as it is, possibly shorter than asked. Callers
        // therefore check its size before indexing, or compare its contents.
        statusChanged.wait_for(lock, std::chrono::seconds(30),
                               [&] { return statuses.size() >= count; });
        return statuses;
    }
    std::vector<cv::Vec3b> pixels() {
        // Frames are analysed after their delivery, so the log is complete only once the pipeline
        // is idle.
        pipeline->waitUntilIdle();
        std::lock_guard lock(log->mutex);
        return log->pixels;
    }

    DevTree tree;
    std::shared_ptr<testing::FakeV4l2Driver> driver = std::make_shared<testing::FakeV4l2Driver>();
    std::shared_ptr<V4l2CaptureSession> session = std::make_shared<V4l2CaptureSession>(driver);
    std::shared_ptr<AtomicClock> clock = std::make_shared<AtomicClock>();
    std::shared_ptr<PixelDetector::Log> log = std::make_shared<PixelDetector::Log>();
    std::unique_ptr<CameraPipeline> pipeline;
    std::mutex mutex;
    std::condition_variable statusChanged;
    std::vector<std::string> statuses;
};

TEST_F(V4l2StreamingTest, StreamsAndConvertsOnlyAdmittedFramesSkippingCostsADequeueAndRequeue) {
    pipeline->start(1, 1.0);
    EXPECT_EQ(waitForStatuses(1), (std::vector<std::string>{"ok usb-Acme_Cam-video-index0"}));
    auto counts = driver->counts();
    EXPECT_EQ(counts.pixelFormat, V4L2_PIX_FMT_YUYV);
    EXPECT_EQ(counts.fps, 15U);
    EXPECT_EQ(counts.buffers, 4U);
    EXPECT_EQ(counts.streamOns, 1);

    frames(10.0, {50});
    frames(10.5, {90});  // skipped
    frames(11.0, {130});
    frames(11.0, {170}, /*damaged=*/false);  // same instant: skipped
    // With an interval of 1 s, the frame at 10.0 is admitted, 10.5 comes too early, 11.0 is due
    // again, and the second one at 11.0 is 0 s after the last.
    EXPECT_EQ(pixels(), (std::vector<cv::Vec3b>{yuyvPixel(50), yuyvPixel(130)}));
    counts = driver->counts();
    // Skipped frames are dequeued and requeued like the others, 4 of each, and all 4 buffers end
    // up with the driver. A skipped frame that kept its buffer would soon starve the stream.
    EXPECT_EQ(counts.dequeues, 4);
    EXPECT_EQ(counts.requeues, 4);
    EXPECT_EQ(counts.queued, 4U);
}

TEST_F(V4l2StreamingTest, AsksForTheSlowestListedRateOfAtLeastFiveFramesASecond) {
    using Driver = testing::FakeV4l2Driver;
    struct Case {
        const char* name;
        // The driver lists seconds per frame, not frames per second, so the slowest acceptable
        // rate is the longest interval that does not exceed 1/5 s.
        std::vector<v4l2_frmivalenum> intervals;
        v4l2_fract asked;
    };
    // For the steps of 1/12 s from 1/24 s, the choices are 1/24, 3/24 and 5/24 s. The last is
    // about 0.208 s and too long, which leaves 3/24, or 1/8. If nothing listed is fast enough, the
    // shortest interval is taken: 1/3 s rather than 1/2 s.
    const std::vector<Case> cases = {
        {"a typical camera",
         {Driver::discrete(1, 30), Driver::discrete(1, 15), Driver::discrete(1, 10),
          Driver::discrete(1, 5)},
         {1, 5}},
        {"listed in any order, 7.5 the slowest",
         {Driver::discrete(1, 15), Driver::discrete(2, 15), Driver::discrete(1, 30)},
         {2, 15}},
        {"slower rates below five are passed over",
         {Driver::discrete(1, 1), Driver::discrete(1, 30), Driver::discrete(1, 3),
          Driver::discrete(1, 20)},
         {1, 20}},
        {"only slow rates: the fastest of them",
         {Driver::discrete(1, 2), Driver::discrete(1, 3)},
         {1, 3}},
        {"steps of 1/30 s up to 1 s",
         {Driver::range(V4L2_FRMIVAL_TYPE_STEPWISE, {1, 30}, {1, 1}, {1, 30})},
         {1, 5}},
        {"steps of 1/12 s from 1/24 s: 1/8 s is the last step within 1/5 s",
         {Driver::range(V4L2_FRMIVAL_TYPE_STEPWISE, {1, 24}, {1, 1}, {1, 12})},
         {1, 8}},
        {"a continuous range from 60 to 10 a second",
         {Driver::range(V4L2_FRMIVAL_TYPE_CONTINUOUS, {1, 60}, {1, 10}, {1, 1})},
         {1, 10}},
        {"a continuous range down to 1 a second",
         {Driver::range(V4L2_FRMIVAL_TYPE_CONTINUOUS, {1, 30}, {1, 1}, {1, 1})},
         {1, 5}},
        {"no list: 15 a second", {}, {1, 15}},
    };
    std::int64_t generation = 0;
    std::size_t started = 0;
    for (const Case& c : cases) {
        driver->frameIntervals = c.intervals;
        pipeline->start(++generation, 1.0);
        // A start adds one status and a stop adds none, so waiting for one more entry than before
        // waits for exactly this start.
        ASSERT_EQ(waitForStatuses(++started).back(), "ok usb-Acme_Cam-video-index0") << c.name;
        pipeline->stop(++generation);
        // The driver's list is a plain field, so the pipeline has to be idle before the next turn
        // changes it.
        pipeline->waitUntilIdle();
        const v4l2_fract asked = driver->counts().timePerFrame;
        // Both parts are compared, not just the quotient, so the request must be in lowest terms:
        // six steps of 1/30 s have to be asked for as 1/5, not as 6/30.
        EXPECT_EQ(asked.numerator, c.asked.numerator) << c.name;
        EXPECT_EQ(asked.denominator, c.asked.denominator) << c.name;
    }
}

TEST_F(V4l2StreamingTest, OfSeveralWaitingFramesOnlyTheNewestIsDelivered) {
    // With an interval of 0 the time between frames rules none out, so 20 and 40 can be missing
    // only because a newer frame was waiting.
    pipeline->start(1, 0.0);
    waitForStatuses(1);
    frames(1.0, {20, 40, 60});
    EXPECT_EQ(pixels(), (std::vector<cv::Vec3b>{yuyvPixel(60)}));
    // The two frames passed over go back to the driver as well as the delivered one.
    EXPECT_EQ(driver->counts().requeues, 3);
}

TEST_F(V4l2StreamingTest, ADamagedBufferHasNoImageButUsesItsSlot) {
    pipeline->start(1, 1.0);
    waitForStatuses(1);
    frames(10.0, {50}, /*damaged=*/true);
    frames(10.5, {90});
    frames(11.0, {130});
    // The damaged frame at 10.0 counts as the reading for that second, so 90 at 10.5 is still too
    // early and 130 at 11.0 is the next one. Had the slot stayed free, 90 would be in the list.
    EXPECT_EQ(pixels(), (std::vector<cv::Vec3b>{yuyvPixel(130)}));
}

TEST_F(V4l2StreamingTest, UnpluggingReportsOneInterruptionAndReleasesTheBuffers) {
    pipeline->start(1, 0.0);
    waitForStatuses(1);
    driver->unplug();
    const auto list = waitForStatuses(2);
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[1], "Camera access was interrupted. Close other camera apps, then try again.");
    driver->unplug();  // wakes the node again: no longer watched, nothing more is reported
    pipeline->stop(2);
    pipeline->waitUntilIdle();
    // Two statuses are already there, so this returns at once; the size shows that neither the
    // second wake-up nor the stop added a third.
    EXPECT_EQ(waitForStatuses(2).size(), 2U);
    const auto counts = driver->counts();
    EXPECT_EQ(counts.streamOffs, 1);
    EXPECT_EQ(counts.unmapped, 4);
    // The interruption has already handed the buffers back, and the stop that follows must not do
    // it again: 4 unmapped for 4 buffers, one stream-off and one release.
    EXPECT_EQ(counts.releases, 1);
    EXPECT_FALSE(session->isStreaming());
}

// A broken stream on a camera that is still there stops the session, so the monitor's next
// start streams again instead of reporting a camera that delivers nothing.
TEST_F(V4l2StreamingTest, AfterAStreamErrorTheNextStartStreamsAgain) {
    pipeline->start(1, 0.0);
    waitForStatuses(1);
    driver->breakStream(EIO);
    const auto list = waitForStatuses(2);
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[1], "Camera access was interrupted. Close other camera apps, then try again.");
    // Waits for the session's own clean-up to end, so that the flag and the counts below are
    // final.
    pipeline->waitUntilIdle();
    EXPECT_FALSE(session->isStreaming());
    EXPECT_EQ(driver->counts().releases, 1);  // the broken run's buffers and claim handed back

    // Clears the scripted error, which stands for a camera that works again without having been
    // unplugged.
    driver->breakStream(0);
    pipeline->start(2, 0.0);
    EXPECT_EQ(waitForStatuses(3).back(), "ok usb-Acme_Cam-video-index0");
    EXPECT_EQ(driver->counts().streamOns, 2);
    frames(5.0, {80});
    EXPECT_EQ(pixels(), (std::vector<cv::Vec3b>{yuyvPixel(80)}));
}

// A late frame the driver will not take back is a broken stream, not a silently lost buffer.
TEST_F(V4l2StreamingTest, ARefusedRequeueOfALateFrameReportsTheInterruption) {
    pipeline->start(1, 0.0);
    waitForStatuses(1);
    driver->failNextRequeue(EIO);
    // Called directly and not through frames(), which would wait for 4 queued buffers although one
    // of them has just been refused. Two frames are needed so that 20 is the late one whose
    // requeue fails.
    driver->capture({20, 40});
    const auto list = waitForStatuses(2);
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[1], "Camera access was interrupted. Close other camera apps, then try again.");
}

// After an unplug, the replugged camera is opened afresh rather than streamed from the dead node.
TEST_F(V4l2StreamingTest, ARepluggedCameraIsOpenedAgainOnTheNextStart) {
    pipeline->start(1, 0.0);
    waitForStatuses(1);
    driver->unplug();
    waitForStatuses(2);
    // Both sides must change before the next start: the new node file makes the provider return a
    // new device, and the driver accepts an open again. The by-id link still leads to video0, so
    // the id stays the same.
    tree.replug("video0", kCapture, "HD Webcam");
    driver->replug();
    pipeline->start(2, 0.0);
    EXPECT_EQ(waitForStatuses(3).back(), "ok usb-Acme_Cam-video-index0");
    // One open for each plug-in. A count of 1 would mean that the old handle had been used again.
    EXPECT_EQ(driver->counts().opens, 2);
    frames(5.0, {80});
    EXPECT_EQ(pixels(), (std::vector<cv::Vec3b>{yuyvPixel(80)}));
}

// Too few buffers is a failed start that leaves the camera unclaimed for other applications.
TEST_F(V4l2StreamingTest, TooFewBuffersFailTheStartAndReleaseTheClaim) {
    // The driver may grant fewer buffers than asked for. With a single one, the start has to be
    // given up before streaming begins, yet after the camera was claimed, so the claim must be
    // handed back.
    driver->grantedBuffers = 1;
    pipeline->start(1, 0.0);
    const auto list = waitForStatuses(1);
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0], "The camera could not start. Close other camera apps and try again.");
    EXPECT_EQ(driver->counts().releases, 1);
    EXPECT_EQ(driver->counts().streamOns, 0);
}

// On either kernel, neither a stop nor a start that failed after setting the format may keep
// the camera from another application, and our next start still works.
TEST_F(V4l2StreamingTest, AStopOrAFailedStartLeavesTheCameraFreeOnBothKernels) {
    using Driver = testing::FakeV4l2Driver;
    struct Case {
        const char* name;
        // 0 leaves the driver's normal number of buffers in place; another value is the number it
        // grants.
        unsigned granted;
        int requestError;
        bool stopAfterStart;
    };
    const Case cases[] = {
        {"too few buffers", 1, 0, false},
        {"buffers refused", 0, ENOMEM, false},
        {"a stop", 0, 0, true},
    };
    std::int64_t generation = 0;
    std::size_t seen = 0;
    // The two models differ in when a handle becomes the owner: on setting the format or on
    // getting buffers. Handing back the buffers alone would leave the claim standing in the first
    // model.
    for (const auto model : {Driver::Ownership::formatClaims, Driver::Ownership::buffersClaim}) {
        driver->ownership = model;
        for (const Case& c : cases) {
            const std::string name =
                std::string(c.name) +
                (model == Driver::Ownership::formatClaims ? " (6.1)" : " (6.17)");
            driver->grantedBuffers = c.granted;
            driver->requestBuffersError = c.requestError;
            // Taken anew on each turn, because the foreign handle closed at the end of the turn
            // before is in the count too.
            const int closes = driver->counts().closes;
            pipeline->start(++generation, 0.0);
            const auto list = waitForStatuses(++seen);
            ASSERT_EQ(list.size(), seen) << name;
            EXPECT_EQ(list.back(), c.stopAfterStart
                                       ? "ok usb-Acme_Cam-video-index0"
                                       : "The camera could not start. Close other camera apps and "
                                         "try again.")
                << name;
            if (c.stopAfterStart) {
                pipeline->stop(++generation);
            }
            pipeline->waitUntilIdle();
            EXPECT_EQ(driver->owner(), -1) << name;
            // After a failed start the session closes its handle, which drops any claim. After a
            // stop it keeps the handle open but must own nothing.
            EXPECT_EQ(driver->counts().closes - closes, c.stopAfterStart ? 0 : 1) << name;
            // A second handle plays the other application. Being able to start on it proves the
            // camera is free, and closing it leaves the camera unclaimed for the next turn.
            const int other = driver->openForeign();
            EXPECT_EQ(driver->startForeign(other), 0) << name;
            driver->close(other);
        }
    }
    // Puts the driver back to normal, so that the last start shows the earlier failures left
    // nothing behind in the session.
    driver->grantedBuffers = 0;
    driver->requestBuffersError = 0;
    pipeline->start(++generation, 0.0);
    EXPECT_EQ(waitForStatuses(++seen).back(), "ok usb-Acme_Cam-video-index0");
    frames(5.0, {80});
    EXPECT_EQ(pixels(), (std::vector<cv::Vec3b>{yuyvPixel(80)}));
}

TEST_F(V4l2StreamingTest, AStoppedCameraIsFreeAndABusyOneCannotStart) {
    pipeline->start(1, 0.0);
    waitForStatuses(1);
    pipeline->stop(2);
    pipeline->waitUntilIdle();
    EXPECT_EQ(driver->counts().releases, 1);  // buffers and the claim handed back
    // The format request is refused as busy, so the second start fails before streaming and the
    // count of stream-ons stays at the 1 from the first start.
    driver->setFormatError = EBUSY;           // another application took the camera meanwhile
    pipeline->start(3, 0.0);
    const auto list = waitForStatuses(2);
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(list[1], "The camera could not start. Close other camera apps and try again.");
    EXPECT_EQ(driver->counts().streamOns, 1);
}

TEST_F(V4l2StreamingTest, NegotiationPrefersYuyvThenMjpegAt640x480) {
    using F = testing::FakeV4l2Driver::Format;
    const struct {
        const char* name;
        std::vector<F> formats;
        // The first case lists MJPEG before YUYV and still expects YUYV, so the choice follows the
        // session's preference and not the camera's order. A format offered only at another size
        // counts as not offered.
        std::uint32_t chosen;  // 0: refused
    } cases[] = {
        {"both",
         {{V4L2_PIX_FMT_MJPEG, 640, 480}, {V4L2_PIX_FMT_YUYV, 640, 480}},
         V4L2_PIX_FMT_YUYV},
        {"only MJPEG", {{V4L2_PIX_FMT_MJPEG, 640, 480}}, V4L2_PIX_FMT_MJPEG},
        {"YUYV too large",
         {{V4L2_PIX_FMT_YUYV, 1280, 720}, {V4L2_PIX_FMT_MJPEG, 640, 480}},
         V4L2_PIX_FMT_MJPEG},
        {"nothing at 640x480", {{V4L2_PIX_FMT_YUYV, 1280, 720}}, 0},
        {"another format", {{V4L2_PIX_FMT_NV12, 640, 480}}, 0},
    };
    std::int64_t generation = 0;
    for (const auto& c : cases) {
        auto fresh = std::make_shared<testing::FakeV4l2Driver>();
        fresh->formats = c.formats;
        auto freshSession = std::make_shared<V4l2CaptureSession>(fresh);
        // The list and its lock are declared outside the block because the pipeline's callback
        // writes to them until the pipeline is destroyed.
        std::vector<std::string> seen;
        std::mutex seenMutex;
        {
            CameraPipeline p(tree.provider(), freshSession, nullptr, clock);
            p.setOnStatus(
                [&](std::optional<std::string> e, std::optional<std::string>, std::int64_t) {
                    std::lock_guard lock(seenMutex);
                    seen.push_back(e.value_or("ok"));
                });
            p.start(++generation, 0.5);
            p.waitUntilIdle();
        }
        ASSERT_EQ(seen.size(), 1U) << c.name;
        EXPECT_EQ(seen[0],
                  c.chosen != 0 ? "ok" : "This camera does not support posture monitoring.")
            << c.name;
        // When nothing fits, the count keeps its initial 0, which shows that no format was set on
        // the camera.
        EXPECT_EQ(fresh->counts().pixelFormat, c.chosen) << c.name;
    }
}

// An open the session refuses leaves no handle on the camera, and the camera open before stays
// the one open.
TEST(V4l2CaptureSessionTest, RefusedOpensLeaveNoHandleOpen) {
    // Claims to be connected and unused, so the empty path is the only reason left to refuse it.
    class PathlessDevice final : public CaptureDevice {
      public:
        [[nodiscard]] std::string uniqueId() const override { return "elsewhere"; }
        [[nodiscard]] bool isConnected() const override { return true; }
        [[nodiscard]] bool isInUseByAnotherApplication() const override { return false; }
        [[nodiscard]] fs::path path() const override { return {}; }
    };
    class NullSink final : public CaptureFrameSink {
      public:
        void captureOutput(CaptureFrame& /*frame*/) override {}
    };
    using F = testing::FakeV4l2Driver::Format;
    const struct {
        const char* name;
        bool pathless;
        bool withSink;
        std::vector<F> formats;
        bool openFirst;
        std::optional<CameraError> error;
        // A missing node or sink is found before the camera is touched, so nothing is opened.
        // Judging the formats needs an open handle, which must then be closed: 1 and 1. With a
        // camera open already, the 1 open is the first one and it is not closed.
        int opens;
        int closes;
    } cases[] = {
        {"a device without a node",
         true,
         true,
         {{V4L2_PIX_FMT_YUYV, 640, 480}},
         false,
         CameraError::noCamera(),
         0,
         0},
        {"a target without a sink",
         false,
         false,
         {{V4L2_PIX_FMT_YUYV, 640, 480}},
         false,
         CameraError::unsupportedCamera(),
         0,
         0},
        {"no format fits",
         false,
         true,
         {{V4L2_PIX_FMT_NV12, 640, 480}},
         false,
         CameraError::unsupportedCamera(),
         1,
         1},
        {"a camera open already",
         false,
         true,
         {{V4L2_PIX_FMT_YUYV, 640, 480}},
         true,
         CameraError::unsupportedCamera(),
         1,
         0},
    };
    DevTree tree;
    tree.node("video0", kCapture);
    const std::shared_ptr<CaptureDevice> camera = tree.provider()->defaultVideoDevice();
    ASSERT_TRUE(camera);
    CameraQueue queue;
    NullSink sink;
    for (const auto& c : cases) {
        // A new driver and session for each case, so the counts start at 0 and no open camera
        // carries over.
        auto driver = std::make_shared<testing::FakeV4l2Driver>();
        driver->formats = c.formats;
        V4l2CaptureSession session(driver);
        const FrameTarget target{c.withSink ? &sink : nullptr, &queue};
        const std::shared_ptr<CaptureDevice> device =
            c.pathless ? std::make_shared<PathlessDevice>() : camera;
        // The session is used on the queue named in its target, as the pipeline would do it. A
        // failed ASSERT inside the lambda leaves only the lambda.
        queue.post([&] {
            if (c.openFirst) {
                ASSERT_EQ(session.open(camera, target), std::nullopt) << c.name;
            }
            EXPECT_EQ(session.open(device, target), c.error) << c.name;
            EXPECT_EQ(driver->counts().opens, c.opens) << c.name;
            EXPECT_EQ(driver->counts().closes, c.closes) << c.name;
            // Compares the device object itself: a refused open must neither replace the camera
            // opened before nor leave the refused one recorded.
            EXPECT_EQ(session.openedDevice(), c.openFirst ? camera : nullptr) << c.name;
            session.close();
        });
        // The posted work refers to this turn's locals, so it must finish before they go out of
        // scope.
        queue.waitUntilIdle();
    }
}

}  // namespace
}  // namespace vertavo

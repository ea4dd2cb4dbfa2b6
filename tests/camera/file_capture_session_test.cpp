/*
 * Replays picture folders, AVI files and other videos through FileCaptureSession and a real
 * CameraPipeline, and checks which frames reach the detector and at what time. Test inputs are
 * built on disk in a TempDir, with solid colours whose blue value tells the frames apart. In most
 * playback tests runToEnd starts a Replay, waits for the session's end callback and then for the
 * pipeline to go idle; after that the detector's log and the recorded readings are compared with
 * the expected values. Hand-built AVI files also go straight to MjpegAviReader, to pin down which
 * chunk layouts it walks and which files it refuses. The mutexes matter because callbacks write
 * the records that the test thread later reads.
 */
#include "camera/file_capture_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <vector>

#include "camera/camera_pipeline.h"
#include "camera/jpeg_frame.h"
#include "camera/mjpeg_avi_reader.h"

namespace vertavo {
namespace {

namespace fs = std::filesystem;

// A folder that removes itself.
struct TempDir {
    TempDir() {
        // mkdtemp replaces the six X characters in the buffer it is given, so the pattern has to
        // be a modifiable string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "vertavo-file-session-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        // The error_code overload reports a failed removal through ec rather than by a
        // filesystem_error, which must not leave a destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Records the blue value of each frame it is shown, and always finds one face.
class ColourDetector final : public FaceDetector {
  public:
    // Kept apart from the detector and shared, because the pipeline owns the detector it gets from
    // the factory while the test still needs the results.
    struct Log {
        std::mutex mutex;
        std::vector<int> blues;
    };
    explicit ColourDetector(std::shared_ptr<Log> log) : log_(std::move(log)) {}
    [[nodiscard]] std::string name() const override { return "colour"; }
    [[nodiscard]] FaceDetectionResult detect(const cv::Mat& frame) override {
        std::lock_guard lock(log_->mutex);
        // Channel 0 is blue in OpenCV's BGR order. The pixel is taken from the top row, so a
        // picture decoded upside down shows up as well when its halves differ.
        log_->blues.push_back(frame.at<cv::Vec3b>(0, 0)[0]);
        return FaceDetectionResult::found({FaceObservation{0.9F, {0.4, 0.3, 0.2, 0.2}, 0.0}});
    }

  private:
    std::shared_ptr<Log> log_;
};

cv::Mat solid(int blue) {
    // cv::Mat takes rows before columns, so this is a picture 64 wide and 48 high, the size the
    // AVI headers below state.
    return {48, 64, CV_8UC3, cv::Scalar(blue, 100, 50)};
}

// What the session's clock showed when a measurement arrived, with the generation number passed
// along with it, so a test can tell which start a reading belongs to.
struct Reading {
    double uptime;
    WallTime wall;
    std::int64_t generation;
};

// Runs a session through the real pipeline and records what came out.
struct Replay {
    explicit Replay(std::shared_ptr<FileCaptureSession> s) : session(std::move(s)) {
        // Built in the constructor body, after the member initialisers have run, so that log
        // already exists when the factory copies the pointer. Each detector the factory makes then
        // writes to the same log.
        pipeline = std::make_unique<CameraPipeline>(
            session->devices(), session,
            [log = log] { return std::make_unique<ColourDetector>(log); }, session->clock());
        pipeline->setOnSample([this](const PoseMeasurement&, std::int64_t g) {
            std::lock_guard lock(mutex);
            // The times come from the session's own clock, not the machine's. That clock follows
            // the frames, which is why tests can compare exact values such as 100.5 however fast
            // the replay runs.
            readings.push_back({session->clock()->uptime(), session->clock()->now(), g});
        });
        pipeline->setOnStatus([this](const std::optional<std::string>& e,
                                     const std::optional<std::string>& id, std::int64_t) {
            std::lock_guard lock(mutex);
            // Flattens a status to one string so a whole sequence can be compared at once: an
            // error wins over an id, and "?" stands for a status with neither.
            statuses.push_back(e ? "error: " + *e : "ok: " + id.value_or("?"));
        });
    }
    std::vector<double> uptimes() {
        std::lock_guard lock(mutex);
        std::vector<double> out;
        for (const auto& r : readings) {
            out.push_back(r.uptime);
        }
        return out;
    }
    // The log has its own mutex, separate from the one that guards readings and statuses.
    std::vector<int> blues() {
        std::lock_guard lock(log->mutex);
        return log->blues;
    }

    std::shared_ptr<FileCaptureSession> session;
    std::shared_ptr<ColourDetector::Log> log = std::make_shared<ColourDetector::Log>();
    std::unique_ptr<CameraPipeline> pipeline;
    std::mutex mutex;
    std::vector<Reading> readings;
    std::vector<std::string> statuses;
};

// Free pacing: start, then wait for the end of the input.
void runToEnd(FileCaptureSession::Options options, Replay*& replay, std::unique_ptr<Replay>& owner,
              double interval) {
    // A promise cannot be copied, so the callback holds it through a shared pointer and can itself
    // be copied with the options. set_value throws when called a second time, so this also relies
    // on the end being reported once.
    auto ended = std::make_shared<std::promise<void>>();
    options.onEnd = [ended] { ended->set_value(); };
    std::string error;
    auto session = FileCaptureSession::create(std::move(options), error);
    // A fatal assertion returns from the enclosing function without a value, so this helper must
    // be void and hands its results back through replay and owner.
    ASSERT_TRUE(session) << error;
    owner = std::make_unique<Replay>(session);
    replay = owner.get();
    replay->pipeline->start(1, interval);
    // The limit turns a replay that never ends into a failure instead of a hang.
    ASSERT_EQ(ended->get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // The end of the input does not by itself mean the last frame has been analysed; waiting for
    // idle lets the remaining work finish before the caller reads the records.
    replay->pipeline->waitUntilIdle();
}

TEST(FileCaptureSessionTest, FolderFramesComeInNameOrderAtTheGivenRateWithTheirFrameTime) {
    TempDir dir;
    cv::imwrite((dir.path / "b.png").string(), solid(20));
    cv::imwrite((dir.path / "a.png").string(), solid(10));
    // Names are ordered as text, and digits sort before letters: 10.png, a.png, b.png, c.JPG,
    // hence blues 5, 10, 20, 30. The capital extension checks that case does not matter when
    // images are picked.
    cv::imwrite((dir.path / "10.png").string(), solid(5));
    cv::imwrite((dir.path / "c.JPG").string(), solid(30));
    std::ofstream(dir.path / "notes.txt") << "not an image";
    fs::create_directory(dir.path / "sub.png");  // a folder is not a frame

    Replay* replay = nullptr;
    std::unique_ptr<Replay> owner;
    // An interval of 0 lets every frame through. Frame 3 at the default 2 fps lies 3 / 2 = 1.5 s
    // after the start, which gives uptime 101.5 and wall time 5001.5.
    runToEnd({.source = dir.path, .startUptime = 100.0, .startWall = 5000.0}, replay, owner, 0.0);
    EXPECT_EQ(replay->uptimes(), (std::vector<double>{100.0, 100.5, 101.0, 101.5}));  // 2 fps
    ASSERT_EQ(replay->readings.size(), 4U);
    EXPECT_EQ(replay->readings[3].wall, 5001.5);
    const auto blues = replay->blues();
    ASSERT_EQ(blues.size(), 4U);
    EXPECT_EQ(blues[0], 5);
    EXPECT_EQ(blues[1], 10);
    EXPECT_EQ(blues[2], 20);
    EXPECT_NEAR(blues[3], 30, 3);  // JPEG
    // No uniqueId was given, so the device is named after the source: "file:" and the folder's
    // last path component. One start yields one status, not one per frame.
    EXPECT_EQ(replay->statuses,
              (std::vector<std::string>{"ok: file:" + dir.path.filename().string()}));
}

TEST(FileCaptureSessionTest, ThePipelineThrottlesOnFrameTimeAndABadImageUsesItsSlot) {
    TempDir dir;
    for (int i = 0; i < 12; ++i) {
        char name[16];
        // Two digits with a leading zero keep text order equal to number order; without it f10
        // would sort before f2.
        std::snprintf(name, sizeof name, "f%02d.png", i);
        if (i == 5) {
            std::ofstream(dir.path / name) << "damaged";  // admitted at 0.5 s, holds no image
        } else {
            cv::imwrite((dir.path / name).string(), solid(i));
        }
    }
    Replay* replay = nullptr;
    std::unique_ptr<Replay> owner;
    runToEnd({.source = dir.path, .fps = 10.0}, replay, owner, 0.5);
    // At 10 fps the twelve frames span 0 to 1.1 s, and an interval of 0.5 s admits f00, f05 and
    // f10. If the damaged f05 did not use up its slot, f06 would be analysed at 0.6 s and 6 would
    // appear in the list.
    EXPECT_EQ(replay->blues(), (std::vector<int>{0, 10}));  // frames at 0 s and 1.0 s
}

TEST(FileCaptureSessionTest, VideoFramesAreGrabbedAndOnlyAdmittedOnesDecoded) {
    TempDir dir;
    const fs::path video = dir.path / "clip.avi";
    {
        // The inner scope destroys the writer before playback; its destructor finishes and closes
        // the file.
        cv::VideoWriter writer(video.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 5.0,
                               cv::Size(64, 48));
        ASSERT_TRUE(writer.isOpened());
        for (int i = 0; i < 6; ++i) {
            writer.write(solid(40 * i));
        }
    }
    Replay* replay = nullptr;
    std::unique_ptr<Replay> owner;
    // Six frames at 5 fps are 0.2 s apart, so an interval of 0.4 s admits frames 0, 2 and 4, whose
    // blues are 0, 80 and 160. No rate is given here: the 5.0 checked below has to come from the
    // file.
    runToEnd({.source = video}, replay, owner, 0.4);
    EXPECT_EQ(replay->session->fps(), 5.0);
    const auto times = replay->uptimes();
    ASSERT_EQ(times.size(), 3U);  // frames at 0, 0.4 and 0.8 s of 0 .. 1.0 s
    EXPECT_DOUBLE_EQ(times[1], 0.4);
    EXPECT_DOUBLE_EQ(times[2], 0.8);
    const auto blues = replay->blues();
    ASSERT_EQ(blues.size(), 3U);
    // Motion JPEG is lossy, so a blue value may drift a little; 6 is still far below the step of
    // 40 between neighbouring frames.
    EXPECT_NEAR(blues[0], 0, 6);
    EXPECT_NEAR(blues[1], 80, 6);
    EXPECT_NEAR(blues[2], 160, 6);
}

TEST(FileCaptureSessionTest, OtherVideosPlayThroughOpenCvsCodecs) {
    TempDir dir;
    // Lossless frames in an AVI, and Motion JPEG in another container.
    const struct {
        // The tolerance is 0 for the lossless codec, which demands the exact value, and 6 for
        // JPEG.
        const char* name;
        int fourcc;
        double tolerance;
    } cases[] = {{"clip.avi", cv::VideoWriter::fourcc('F', 'F', 'V', '1'), 0},
                 {"clip.mkv", cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 6}};
    for (const auto& c : cases) {
        const fs::path video = dir.path / c.name;
        {
            cv::VideoWriter writer(video.string(), c.fourcc, 5.0, cv::Size(64, 48));
            ASSERT_TRUE(writer.isOpened()) << c.name;
            for (int i = 0; i < 4; ++i) {
                writer.write(solid(40 * i));
            }
        }
        std::string why;
        // The built-in reader has to refuse both files, the first for its codec and the second for
        // its container; otherwise the playback below would not exercise OpenCV's route.
        EXPECT_EQ(MjpegAviReader::open(video, why), nullptr) << c.name;
        Replay* replay = nullptr;
        std::unique_ptr<Replay> owner;
        runToEnd({.source = video, .fps = 5.0}, replay, owner, 0.4);
        const auto blues = replay->blues();
        ASSERT_EQ(blues.size(), 2U) << c.name;  // frames at 0 and 0.4 s
        EXPECT_NEAR(blues[0], 0, c.tolerance) << c.name;
        EXPECT_NEAR(blues[1], 80, c.tolerance) << c.name;
    }
}

// Writes an AVI file by hand, chunk by chunk, to lay out what recorders may write.
class AviWriter {
  public:
    // RIFF chunks start at even offsets, so odd data gets a padding byte that the size field does
    // not count. The 101-byte sound chunk below states 101 but takes 8 + 101 + 1 = 110 bytes.
    void chunk(const char* id, const std::vector<std::uint8_t>& data) {
        append(id);
        put32(static_cast<std::uint32_t>(data.size()));
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        if (data.size() % 2 != 0) {
            bytes_.push_back(0);
        }
    }
    // A RIFF or LIST whose contents `body` writes; its size is filled in afterwards.
    template <typename Body>
    void list(const char* kind, const char* type, Body body) {
        append(kind);
        // The position is kept as an index, not a pointer, because the body appends to the vector
        // and may make it reallocate.
        const std::size_t at = bytes_.size();
        put32(0);
        append(type);
        body();
        // The stated size leaves out the kind and the size field itself but includes the type. A
        // list holding one chunk of 8 data bytes states 4 + 8 + 8 = 20.
        const auto size = static_cast<std::uint32_t>(bytes_.size() - at - 4);
        for (int i = 0; i < 4; ++i) {
            bytes_[at + i] = static_cast<std::uint8_t>(size >> (8 * i));
        }
    }
    // Lays out 32-bit values lowest byte first, as RIFF stores them: 200000 is 0x00030D40 and
    // becomes 40 0D 03 00.
    static std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> values) {
        std::vector<std::uint8_t> out;
        for (const std::uint32_t v : values) {
            for (int i = 0; i < 4; ++i) {
                out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
            }
        }
        return out;
    }
    // Puts the first character in the lowest byte, so that words() writes the four characters back
    // in reading order. Going through unsigned char keeps a character above 127 from being
    // sign-extended into the other bytes.
    static std::uint32_t code(const char* id) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(id[0])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(id[1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(id[2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(id[3])) << 24;
    }
    // A keep smaller than the file drops its tail while the sizes in the headers stay as they
    // were, like a recording that was interrupted.
    void save(const fs::path& path, std::size_t keep = SIZE_MAX) const {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes_.data()),  // NOLINT
                  static_cast<std::streamsize>(std::min(keep, bytes_.size())));
    }
    [[nodiscard]] std::size_t size() const { return bytes_.size(); }

  private:
    // Copies exactly four characters, so an id must be at least that long; short ones are padded
    // with spaces, as in "AVI " and "rec ".
    void append(const char* id) { bytes_.insert(bytes_.end(), id, id + 4); }
    void put32(std::uint32_t v) {
        const auto w = words({v});
        bytes_.insert(bytes_.end(), w.begin(), w.end());
    }
    std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> jpegOf(int blue) {
    std::vector<std::uint8_t> jpeg;
    cv::imencode(".jpg", solid(blue), jpeg);
    return jpeg;
}

// Two streams, sound first; chunks of both interleaved, some grouped in "rec " lists, junk,
// a dropped (empty) frame, an odd-sized chunk and a second RIFF part, as large recordings have.
AviWriter layeredAvi(const char* videoCodec = "MJPG") {
    AviWriter avi;
    std::vector<std::uint8_t> odd = jpegOf(120);
    odd.push_back(0);  // a byte past the end marker, as some cameras send: odd length
    avi.list("RIFF", "AVI ", [&] {
        avi.list("LIST", "hdrl", [&] {
            // The first word is the frame duration in microseconds: 200000 is 5 frames a second.
            // Further on come 4 frames, 2 streams and the size 64 by 48.
            avi.chunk("avih", AviWriter::words({200000, 0, 0, 0, 4, 0, 2, 0, 64, 48, 0, 0, 0, 0}));
            avi.list("LIST", "strl", [&] {
                // With the sound stream listed first, video is stream 1, so its chunks are "01dc"
                // and the sound's are "00wb". A reader that assumed video to be stream 0 would
                // find no frames.
                avi.chunk("strh", AviWriter::words({AviWriter::code("auds"), 0, 0, 0, 1, 8000, 0,
                                                    8000, 0, 0, 0, 0, 0, 0}));
                avi.chunk("strf", std::vector<std::uint8_t>(18, 0));
            });
            avi.list("LIST", "strl", [&] {
                avi.chunk("strh",
                          AviWriter::words({AviWriter::code("vids"), AviWriter::code(videoCodec), 0,
                                            0, 1, 5, 0, 4, 0, 0, 0, 0, 0, 0}));
                // The word 0x00180001 packs two 16-bit fields, the low half being 1 plane and the
                // high half 0x18 = 24 bits per pixel.
                avi.chunk("strf", AviWriter::words({40, 64, 48, 0x00180001,
                                                    AviWriter::code(videoCodec), 0, 0, 0, 0, 0}));
            });
        });
        avi.chunk("JUNK", std::vector<std::uint8_t>(30, 0));
        avi.list("LIST", "movi", [&] {
            avi.chunk("00wb", std::vector<std::uint8_t>(101, 7));
            avi.list("LIST", "rec ", [&] {
                avi.chunk("01dc", jpegOf(40));
                avi.chunk("00wb", std::vector<std::uint8_t>(8, 7));
            });
            avi.chunk("JUNK", std::vector<std::uint8_t>(5, 0));
            avi.chunk("01dc", {});  // dropped by the recorder
            avi.chunk("01dc", odd);
        });
        avi.chunk("idx1", std::vector<std::uint8_t>(16, 0));
    });
    // The fourth frame lies in a second top-level RIFF, so a reader that stops at the end of the
    // first one would report three frames.
    avi.list("RIFF", "AVIX",
             [&] { avi.list("LIST", "movi", [&] { avi.chunk("01dc", jpegOf(200)); }); });
    return avi;
}

TEST(MjpegAviReaderTest, WalksTheVideoStreamThroughEveryLayoutOfChunks) {
    TempDir dir;
    const fs::path path = dir.path / "layered.avi";
    layeredAvi().save(path);
    std::string why;
    auto reader = MjpegAviReader::open(path, why);
    ASSERT_TRUE(reader) << why;
    EXPECT_EQ(reader->fps(), 5.0);
    // The empty chunk counts as a frame, so that the frames after it keep their place in time.
    EXPECT_EQ(reader->frameCount(), 4U);
    std::vector<int> blues;
    std::vector<std::uint8_t> bytes;
    while (reader->next()) {
        // Reading the dropped frame succeeds with no bytes; it is the decoding that yields an
        // empty picture, recorded as -1.
        ASSERT_TRUE(reader->read(bytes));
        const cv::Mat picture = decodeJpeg(bytes.data(), bytes.size());
        blues.push_back(picture.empty() ? -1 : picture.at<cv::Vec3b>(0, 0)[0]);
    }
    ASSERT_EQ(blues.size(), 4U);
    EXPECT_NEAR(blues[0], 40, 6);
    EXPECT_EQ(blues[1], -1);  // no bytes
    EXPECT_NEAR(blues[2], 120, 6);
    EXPECT_NEAR(blues[3], 200, 6);
}

TEST(MjpegAviReaderTest, OtherFilesAreLeftToTheCodecsAndACutFileEndsWhereItIsCut) {
    TempDir dir;
    // Starts with the right four letters but has " not" where the type "AVI " belongs, so checking
    // the first word alone would not be enough.
    std::ofstream(dir.path / "text.avi") << "RIFF but not really";
    layeredAvi("XVID").save(dir.path / "xvid.avi");
    for (const char* name : {"text.avi", "xvid.avi", "missing.avi"}) {
        std::string why;
        EXPECT_EQ(MjpegAviReader::open(dir.path / name, why), nullptr) << name;
        EXPECT_FALSE(why.empty()) << name;
    }
    // Cut inside the last frame (in the second part): the three before it come, then the end.
    const AviWriter avi = layeredAvi();
    // The last frame's chunk ends the file, so losing 100 bytes cuts into that JPEG while its
    // header still states the full length. The dropped frame is among the three that remain.
    avi.save(dir.path / "cut.avi", avi.size() - 100);
    std::string why;
    auto reader = MjpegAviReader::open(dir.path / "cut.avi", why);
    ASSERT_TRUE(reader) << why;
    int frames = 0;
    while (reader->next()) {
        ++frames;
    }
    EXPECT_EQ(frames, 3);
}

// A damaged or hostile file may nest header lists far deeper than any recorder does: it is
// refused with a reason, and the reader's walk does not follow it down the stack.
TEST(MjpegAviReaderTest, HeaderListsNestedWithoutEndAreRefused) {
    TempDir dir;
    std::vector<std::uint8_t> bytes;
    // Writes a bare header with whatever size it is told, which AviWriter::list cannot do because
    // it fills in the true size.
    const auto put = [&](const char* id, std::uint32_t size) {
        bytes.insert(bytes.end(), id, id + 4);
        for (const std::uint8_t b : AviWriter::words({size})) {
            bytes.push_back(b);
        }
    };
    put("RIFF", 0xfffffff0U);
    bytes.insert(bytes.end(), {'A', 'V', 'I', ' '});
    for (int level = 0; level < 100'000; ++level) {
        // The stated size reaches far past the end of the file, so each list seems to hold all
        // that follow. At 12 bytes a level, 100,000 levels need only about 1.2 MB.
        put("LIST", 0xfffffff0U);
        bytes.insert(bytes.end(), {'s', 't', 'r', 'l'});
    }
    const fs::path path = dir.path / "nested.avi";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),  // NOLINT
               static_cast<std::streamsize>(bytes.size()));
    std::string why;
    EXPECT_EQ(MjpegAviReader::open(path, why), nullptr);
    EXPECT_EQ(why, "has no video stream");
}

TEST(FileCaptureSessionTest, AMotionJpegAviPlaysWithoutCodecsAndADroppedFrameUsesItsSlot) {
    TempDir dir;
    const fs::path path = dir.path / "layered.avi";
    layeredAvi().save(path);
    Replay* replay = nullptr;
    std::unique_ptr<Replay> owner;
    runToEnd({.source = path}, replay, owner, 0.0);
    EXPECT_EQ(replay->session->fps(), 5.0);
    EXPECT_EQ(replay->session->frameCount(), 4U);
    const auto blues = replay->blues();
    ASSERT_EQ(blues.size(), 3U);  // the dropped frame holds no picture: no reading
    EXPECT_NEAR(blues[0], 40, 6);
    EXPECT_NEAR(blues[1], 120, 6);
    EXPECT_NEAR(blues[2], 200, 6);
    // Frames lie 0.2 s apart, and the gap between 0.0 and 0.4 is the dropped frame's slot.
    // Skipping it would give 0.0, 0.2, 0.4.
    EXPECT_EQ(replay->uptimes(), (std::vector<double>{0.0, 0.4, 0.6}));
}

// A grey YUYV picture of 64x48, packed, whose top half reads `top` in BGR and bottom half
// `bottom` (studio-range Y, neutral colour).
std::vector<std::uint8_t> greyYuyv(int top, int bottom) {
    // YUYV takes two bytes a pixel, so a row is 128 bytes and the picture 6144. The halfway point,
    // 3072, is the start of row 24.
    std::vector<std::uint8_t> data(64 * 2 * 48);
    for (std::size_t i = 0; i < data.size(); i += 2) {
        const int value = i < data.size() / 2 ? top : bottom;
        // Inverts the studio-range decoding B = 1.164 * (Y - 16), with 0.5 added to round. For 40
        // this gives 50.86, stored as 50, which decodes to 39.6, within the tolerance of 3 used
        // below.
        data[i] = static_cast<std::uint8_t>(16 + value / 1.164 + 0.5);
        // Odd bytes alternate between U and V; 128 is the neutral value for both, which makes the
        // pixel grey.
        data[i + 1] = 128;
    }
    return data;
}

// An uncompressed YUYV AVI as webcams record it, its frames in "00db" chunks, the picture's
// height given as the bitmap header says (either sign: YUYV rows run top first).
AviWriter yuyvAvi(std::int32_t height, const std::vector<std::vector<std::uint8_t>>& frames,
                  std::int32_t width = 64) {
    AviWriter avi;
    avi.list("RIFF", "AVI ", [&] {
        avi.list("LIST", "hdrl", [&] {
            avi.chunk("avih", AviWriter::words({100000, 0, 0, 0, 3, 0, 1, 0, 64, 48, 0, 0, 0, 0}));
            avi.list("LIST", "strl", [&] {
                avi.chunk("strh", AviWriter::words({AviWriter::code("vids"), 0, 0, 0, 1, 10, 0,
                                                    static_cast<std::uint32_t>(frames.size()), 0, 0,
                                                    0, 0, 0, 0}));
                // The casts keep the bit pattern of a negative number, so a height of -48 is
                // written as 0xFFFFFFD0. The image size stays that of 64 by 48 even when a test
                // passes other dimensions. 0x00100001 means 1 plane and 16 bits per pixel.
                avi.chunk("strf",
                          AviWriter::words({40, static_cast<std::uint32_t>(width),
                                            static_cast<std::uint32_t>(height), 0x00100001,
                                            AviWriter::code("YUY2"), 64 * 48 * 2, 0, 0, 0, 0}));
            });
        });
        avi.list("LIST", "movi", [&] {
            for (const auto& frame : frames) {
                avi.chunk("00db", frame);
            }
        });
    });
    return avi;
}

// A YUYV AVI plays like the camera's own YUYV, top row first whichever way the header gives the
// height; a frame shorter than its picture holds none and uses its slot.
TEST(FileCaptureSessionTest, AYuyvAviPlaysWithoutCodecsAndAShortFrameUsesItsSlot) {
    TempDir dir;
    std::vector<std::uint8_t> cut = greyYuyv(90, 90);
    // Two bytes short is one pixel, 6142 instead of 6144: the smallest loss of a whole pixel must
    // already make the frame unusable.
    cut.resize(cut.size() - 2);
    for (const std::int32_t height : {48, -48}) {
        SCOPED_TRACE(height);
        const fs::path path = dir.path / "yuyv.avi";
        yuyvAvi(height, {greyYuyv(40, 220), cut, greyYuyv(200, 10)}).save(path);
        std::string why;
        const auto reader = MjpegAviReader::open(path, why);
        ASSERT_TRUE(reader) << why;
        EXPECT_EQ(reader->video(), MjpegAviReader::Video::yuyv);
        EXPECT_EQ(cv::Size(reader->width(), reader->height()), cv::Size(64, 48));
        Replay* replay = nullptr;
        std::unique_ptr<Replay> owner;
        runToEnd({.source = path}, replay, owner, 0.0);
        EXPECT_EQ(replay->session->fps(), 10.0);
        const auto blues = replay->blues();
        ASSERT_EQ(blues.size(), 2U);
        // The logged pixel is in the top row, so these are the top values. Flipped rows would give
        // 220 and 10 instead.
        EXPECT_NEAR(blues[0], 40, 3);
        EXPECT_NEAR(blues[1], 200, 3);
        // At 10 fps the short frame held the slot at 0.1 s, and the third frame stays at 0.2 s.
        EXPECT_EQ(replay->uptimes(), (std::vector<double>{0.0, 0.2}));
    }
}

// A YUYV stream whose picture cannot be (no size, an odd width, one beyond any camera) is
// refused with the reason, and the file goes to the codecs.
TEST(MjpegAviReaderTest, YuyvOfNoUsablePictureSizeIsRefused) {
    TempDir dir;
    const struct {
        std::int32_t width;
        std::int32_t height;
    } cases[] = {{0, 48}, {64, 0}, {63, 48}, {-64, 48}, {64, INT32_MIN}, {100000, 48}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const fs::path path = dir.path / "bad.avi";
        yuyvAvi(c.height, {greyYuyv(40, 40)}, c.width).save(path);
        std::string why;
        EXPECT_EQ(MjpegAviReader::open(path, why), nullptr);
        EXPECT_EQ(why, "holds YUYV video of no usable picture size");
    }
}

TEST(FileCaptureSessionTest, ManualPacingDeliversOnlyWhenAskedAndOnlyWhileRunning) {
    TempDir dir;
    for (int i = 0; i < 3; ++i) {
        cv::imwrite((dir.path / ("f" + std::to_string(i) + ".png")).string(), solid(i + 1));
    }
    int ends = 0;
    std::string error;
    auto session = FileCaptureSession::create({.source = dir.path,
                                               .pacing = FileCaptureSession::Pacing::manual,
                                               .uniqueId = "cam-file",
                                               .onEnd = [&ends] { ++ends; }},
                                              error);
    ASSERT_TRUE(session) << error;
    EXPECT_EQ(session->frameCount(), 3U);
    Replay replay(session);
    CameraQueue& queue = replay.pipeline->queue();

    replay.pipeline->start(1, 0.0);
    // Takes the first frame under generation 1, at 0.0 s. The frames after the restart carry on at
    // 0.5 and 1.0 s under generation 3: neither the position nor the clock goes back.
    session->deliverNext(queue);
    replay.pipeline->stop(2);
    session->deliverNext(queue);  // stopped: nothing delivered, nothing used up
    replay.pipeline->start(3, 0.0);
    session->deliverNext(queue, 5);  // two frames left, then the end, reported once
    replay.pipeline->waitUntilIdle();

    EXPECT_EQ(replay.blues(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(replay.uptimes(), (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_EQ(replay.readings[1].generation, 3);
    EXPECT_EQ(replay.statuses, (std::vector<std::string>{"ok: cam-file", "ok: cam-file"}));
    // Five deliveries were asked for with two frames left, and the surplus requests must not
    // report the end again.
    EXPECT_EQ(ends, 1);
}

TEST(FileCaptureSessionTest, UnreadableInputGivesAClearError) {
    TempDir dir;
    fs::create_directory(dir.path / "empty");
    // The folder is not literally empty: a file that is no image checks that the message is about
    // images, not about directory entries.
    std::ofstream(dir.path / "empty" / "readme.txt") << "no pictures";
    std::ofstream(dir.path / "fake.mp4") << "this is not a video";
    struct Case {
        FileCaptureSession::Options options;
        std::string fragment;
    };
    const std::vector<Case> cases = {
        {{.source = dir.path / "missing"}, "no such file or folder"},
        {{.source = dir.path / "empty"}, "No images in"},
        {{.source = dir.path / "fake.mp4"}, "fake.mp4"},
        {{.source = dir.path / "empty", .fps = 0.0}, "frame rate"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(FileCaptureSession::create(c.options, error), nullptr) << c.options.source;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace vertavo

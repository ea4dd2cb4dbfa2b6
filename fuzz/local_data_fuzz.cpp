// libFuzzer entry: any bytes given to the data file's decoder either load or fail with an error,
// and whatever loads survives a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "store/local_data_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace vertavo;
    const QByteArray input(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    QString error;
    const auto data = decodeLocalDataFile(input, &error);
    if (!data) {
        if (error.isEmpty()) {
            std::abort();  // a failure must say why
        }
        return 0;
    }
    const auto again = encodeLocalDataFile(*data, &error);
    if (!again) {
        std::abort();
    }
    const auto reread = decodeLocalDataFile(*again, &error);
    if (!reread || !(*reread == *data)) {
        std::abort();
    }
    return 0;
}

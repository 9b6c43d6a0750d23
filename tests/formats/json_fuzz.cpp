// libFuzzer entry point of the JSON reader and writer: build with VARNOLT_FUZZ=ON and clang
// (see tests/formats/CMakeLists.txt) and run `json_fuzz tests/fixtures/json/property`.
// jsonfuzz_test runs the same promises over mutated fixtures in every test run.

#include "json_fuzz.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (!varnolt::test::jsonPromisesHold(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size))))
        std::abort();
    return 0;
}

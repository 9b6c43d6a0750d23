// Runs every seed of a fuzz entry point's folder through that entry point's checks, without a
// fuzzing engine, so that `make test` keeps the findings fixed: a check that no longer holds
// fails the test, naming its seed. Each seed runs in a child process, as a failed check aborts
// and the seeds after it must still run.
// Usage: <driver> <seed folder>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

std::vector<char> contents(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Empty when the seed's run ended cleanly, else how it ended.
std::string replay(const std::vector<char> &seed)
{
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return "cannot start a process for it";
    if (child == 0) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(seed.data()), seed.size());
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return "lost its process";
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0)
        return "exited with " + std::to_string(WEXITSTATUS(status));
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    std::vector<std::filesystem::path> seeds;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file())
            seeds.push_back(entry.path());
    }
    // The seeds ship with the project: a missing folder or an empty one is a fault, not a skip.
    if (error || seeds.empty()) {
        std::fprintf(stderr, "no seeds in %s%s%s\n", folder.c_str(), error ? ": " : "",
                     error ? error.message().c_str() : "");
        return 1;
    }
    std::sort(seeds.begin(), seeds.end());

    int failed = 0;
    for (const auto &seed : seeds) {
        const std::string outcome = replay(contents(seed));
        if (!outcome.empty()) {
            std::fprintf(stderr, "FAILED %s: %s\n", seed.filename().c_str(), outcome.c_str());
            ++failed;
        }
    }
    std::printf("%zu seeds of %s replayed, %d failed\n", seeds.size(), folder.c_str(), failed);
    return failed == 0 ? 0 : 1;
}

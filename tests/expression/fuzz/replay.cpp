// Replays every file of the fuzzing corpus through the fuzz target, so that
// the inputs that once found new paths keep running in the ordinary tests.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: expression_fuzz_replay CORPUS_DIRECTORY\n";
        return 2;
    }
    std::cerr.flush();
    LLVMFuzzerInitialize(&argc, &argv);
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
    }
    std::cerr << "replayed " << replayed << " corpus inputs\n";
    return replayed > 0 ? 0 : 1;
}

// Writes code page 932's tables as C++ arrays, read from glibc iconv when the program is built, so that
// the program starts without asking iconv for each of its 98,000 entries.
#include "CodePage932Iconv.h"

#include <cstdio>
#include <memory>

namespace {

template <class T, size_t N>
void WriteTable(std::FILE* out, const char* type, const char* name, const std::array<T, N>& table)
{
    std::fprintf(out, "inline constexpr std::array<%s, 0x%zX> %s = {{\n", type, N, name);
    for (size_t i = 0; i < N; ++i)
        std::fprintf(out, "0x%X,%s", unsigned(table[i]), i % 16 == 15 ? "\n" : "");
    std::fprintf(out, "}};\n");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
        return 2;
    }
    const auto tables = std::make_unique<CodePage932::IconvTables>();
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 1;
    std::fprintf(out, "// Generated from glibc iconv's CP932 when the program was built.\n#pragma once\n#include <array>\n"
                      "#include <cstdint>\nnamespace CodePage932::Built {\n");
    WriteTable(out, "uint16_t", "Encode", tables->encode);
    WriteTable(out, "char16_t", "Single", tables->single);
    WriteTable(out, "char16_t", "Pair", tables->pair);
    std::fprintf(out, "} // namespace CodePage932::Built\n");
    return std::fclose(out) == 0 ? 0 : 1;
}

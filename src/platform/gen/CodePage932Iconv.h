// Code page 932 as glibc iconv ("CP932") maps it, read one character at a time: what the build turns into
// the program's tables, and what a test holds those tables against.
#pragma once

#include "platform/CodePage932.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>

namespace CodePage932 {

constexpr uint16_t NoForm = 0xFFFF;      // in the encode table: no code page 932 form
constexpr char16_t Replacement = 0xFFFD;

struct IconvTables {
    std::array<uint16_t, 0x10000> encode;   // < 0x100: one byte; otherwise lead << 8 | trail
    std::array<char16_t, 0x100> single;     // Replacement for lead bytes and bytes without a form
    std::array<char16_t, 0x80 * 0x100> pair; // index (lead - 0x80) << 8 | trail

    IconvTables()
    {
        encode.fill(NoForm);
        single.fill(Replacement);
        pair.fill(Replacement);
        fillEncode();
        fillDecode();
    }

    static iconv_t open(const char* to, const char* from)
    {
        iconv_t cd = iconv_open(to, from);
        if (cd == iconv_t(-1)) {
            std::fprintf(stderr, "parlavo: iconv has no %s <-> %s conversion\n", from, to);
            std::abort();
        }
        return cd;
    }

    // Converts one small input; returns the number of output bytes, or -1.
    static int convert(iconv_t cd, const char* in, size_t inLen, char* out, size_t outCap)
    {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* inPtr = const_cast<char*>(in);
        char* outPtr = out;
        size_t outLeft = outCap;
        if (iconv(cd, &inPtr, &inLen, &outPtr, &outLeft) == size_t(-1) || inLen != 0)
            return -1;
        return int(outCap - outLeft);
    }

    void fillEncode()
    {
        iconv_t cd = open("CP932", "UTF-16LE");
        for (uint32_t c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const char in[2] = {char(c & 0xFF), char(c >> 8)};
            char out[8];
            const int n = convert(cd, in, 2, out, sizeof out);
            if (n == 1)
                encode[c] = uint8_t(out[0]);
            else if (n == 2)
                encode[c] = uint16_t(uint8_t(out[0]) << 8 | uint8_t(out[1]));
        }
        iconv_close(cd);
    }

    static char16_t unit(const char* out, int n)
    {
        return n == 2 ? char16_t(uint8_t(out[0]) | uint8_t(out[1]) << 8) : Replacement;
    }

    void fillDecode()
    {
        iconv_t cd = open("UTF-16LE", "CP932");
        char out[8];
        for (int b = 0; b < 0x100; ++b) {
            const char in[1] = {char(b)};
            if (!IsLeadByte(uint8_t(b)))
                single[b] = unit(out, convert(cd, in, 1, out, sizeof out));
        }
        for (int lead = 0x80; lead < 0x100; ++lead) {
            if (!IsLeadByte(uint8_t(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                const char in[2] = {char(lead), char(trail)};
                pair[(lead - 0x80) << 8 | trail] = unit(out, convert(cd, in, 2, out, sizeof out));
            }
        }
        iconv_close(cd);
    }
};

} // namespace CodePage932

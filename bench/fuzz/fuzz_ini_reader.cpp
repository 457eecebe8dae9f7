// Fuzzes the INI parser: any file content reads without fault, and a value written into it
// reads back while the section's other keys keep theirs.
#include "FuzzCheck.h"
#include "platform/PrivateProfile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Names include case variants and a double-byte name whose trail byte is "]".
const QByteArrayView Sections[] = {"Parlavo", "PARLAVO", "a", "\x83\x5d", ""};
const QByteArrayView Keys[] = {"Nick", "nick", "FontName", "x", "\x83\x41"};

bool SameKey(QByteArrayView a, QByteArrayView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t pick = data[0];
    const QByteArrayView content(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QByteArrayView section = Sections[pick % 5];
    const QByteArrayView key = Keys[(pick / 5) % 5];
    const QByteArrayView other = Keys[(pick / 25) % 5];
    const QByteArrayView value = "v\x8e\x47 1";

    const auto before = PrivateProfile::FindValue(content, section, other);
    const QByteArray written = PrivateProfile::WithValue(content, section, key, value);
    Check(PrivateProfile::FindValue(written, section, key) == value.toByteArray());
    if (!SameKey(key, other))
        Check(PrivateProfile::FindValue(written, section, other) == before);
    // A second write of the same key changes nothing further.
    Check(PrivateProfile::WithValue(written, section, key, value) == written);
    return 0;
}

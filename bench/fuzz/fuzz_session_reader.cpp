// Fuzzes the session file's reader: any content reads without fault into a bounded session, and
// what it read is written and read back unchanged.
#include "FuzzCheck.h"
#include "settings/SavedSession.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto session = SavedSession::FromJson(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!session)
        return 0;
    Check(qsizetype(session->Lines().size()) <= SavedSession::MaxLines);
    for (const SavedLine& line : session->Lines())
        Check(line.text.size() <= SavedSession::MaxTextChars && line.kind != LogKindRefresh && line.time.isValid());
    const auto again = SavedSession::FromJson(session->ToJson());
    Check(again && again->geometry == session->geometry && again->Lines().size() == session->Lines().size());
    for (size_t i = 0; i < session->Lines().size(); ++i) {
        const SavedLine &a = session->Lines()[i], &b = again->Lines()[i];
        Check(a.nick == b.nick && a.kind == b.kind && a.text == b.text && a.time == b.time);
    }
    return 0;
}

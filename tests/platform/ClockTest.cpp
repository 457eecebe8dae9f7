// The local time of the real clock: the offset it keeps for a second gives the same time stamps as
// asking the zone every time, across daylight saving, a change of TZ and jumps of the wall clock.
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

class TzScope {
public:
    TzScope()
    {
        if (const char* tz = std::getenv("TZ"))
            saved_ = tz;
    }
    ~TzScope()
    {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void Set(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }

private:
    std::optional<std::string> saved_;
};

qint64 Utc(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch();
}

// What asking the zone for every stamp gives.
void ExpectAsTheZoneSays(const QDateTime& got, qint64 utcMs, const char* what)
{
    const QDateTime want = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime);
    EXPECT_EQ(got.date(), want.date()) << what << " at " << utcMs;
    EXPECT_EQ(got.time(), want.time()) << what << " at " << utcMs;
    EXPECT_EQ(got.toMSecsSinceEpoch(), utcMs) << what;
}

} // namespace

TEST(LocalTimeCache, StampsAsTheZoneSaysAroundDaylightSavingChanges)
{
    TzScope scope;
    const struct {
        const char* tz;
        qint64 change; // UTC
    } cases[] = {
        {"Europe/Berlin", Utc(2024, 3, 31, 1, 0, 0)},               // 02:00 becomes 03:00
        {"Europe/Berlin", Utc(2024, 10, 27, 1, 0, 0)},              // 03:00 becomes 02:00 again
        {"CET-1CEST,M3.5.0,M10.5.0/3", Utc(2025, 3, 30, 1, 0, 0)},  // the same as a rule, no zone file
        {"Australia/Sydney", Utc(2024, 4, 6, 16, 0, 0)},            // south: 03:00 becomes 02:00 in April
        {"America/St_Johns", Utc(2024, 11, 3, 4, 30, 0)},           // a half-hour zone
    };
    for (const auto& c : cases) {
        TzScope::Set(c.tz);
        LocalTimeCache cache;
        // Steps that do not divide a second, so stamps fall on both sides of the change within one held second.
        for (qint64 t = -3500; t <= 3500; t += 70)
            ExpectAsTheZoneSays(cache.At(c.change + t, 100000 + t), c.change + t, c.tz);
    }
}

TEST(LocalTimeCache, FollowsAChangeOfTzAtOnce)
{
    TzScope scope;
    const qint64 t = Utc(2024, 6, 1, 12, 0, 0);
    LocalTimeCache cache;
    const char* zones[] = {"UTC0", "Asia/Tokyo", "America/New_York", "EST5EDT", "Asia/Kolkata"};
    qint64 step = 0;
    for (const char* tz : zones) {
        TzScope::Set(tz);
        ExpectAsTheZoneSays(cache.At(t + step, step), t + step, tz); // within the second held for the zone before
        step += 10;
    }
    unsetenv("TZ");
    tzset();
    ExpectAsTheZoneSays(cache.At(t + step, step), t + step, "no TZ");
}

TEST(LocalTimeCache, AJumpOfTheWallClockReadsTheOffsetAgain)
{
    TzScope scope;
    TzScope::Set("Europe/Berlin");
    const qint64 winter = Utc(2024, 3, 31, 0, 59, 59);
    const qint64 summer = Utc(2024, 3, 31, 1, 0, 1);
    const struct {
        qint64 first, second; // the wall clock, 5 ms apart on the steady clock
    } jumps[] = {{winter - 500, summer}, {summer + 200, winter}, {winter, winter + 24LL * 3600 * 1000 * 200}};
    for (const auto& j : jumps) {
        LocalTimeCache cache;
        ExpectAsTheZoneSays(cache.At(j.first, 50000), j.first, "before the jump");
        ExpectAsTheZoneSays(cache.At(j.second, 50005), j.second, "after the jump");
    }
}

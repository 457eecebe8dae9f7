// A forked child that drops root before it runs the body.
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Unprivileged {
namespace {

bool AsRoot() { return ::geteuid() == 0; }

struct Ids {
    uid_t uid;
    gid_t gid;
};

Ids Nobody()
{
    const passwd* pw = ::getpwnam("nobody");
    return pw ? Ids{pw->pw_uid, pw->pw_gid} : Ids{65534, 65534};
}

// Failures of the running test so far; the child inherits the parent's.
int Failures()
{
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int n = 0;
    for (int i = 0; i < result->total_part_count(); ++i)
        n += result->GetTestPartResult(i).failed() ? 1 : 0;
    return n;
}

} // namespace

void Run(const std::function<void()>& body)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        DropRoot();
        const int before = Failures();
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(Failures() > before ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the unprivileged part failed (its messages are above); wait status " << status;
}

void DropRoot()
{
    if (!AsRoot())
        return;
    const Ids nobody = Nobody();
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody.gid) != 0 || ::setuid(nobody.uid) != 0) {
        std::fputs("could not become nobody\n", stderr);
        std::_Exit(120);
    }
}

void HandOver(const QString& path)
{
    if (!AsRoot())
        return;
    const Ids nobody = Nobody();
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), nobody.uid, nobody.gid), 0) << path.toStdString();
}

void MakeReadOnly(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    if (AsRoot()) {
        ASSERT_EQ(::chown(native.constData(), 0, 0), 0);
        ASSERT_EQ(::chmod(native.constData(), 0755), 0);
    } else {
        ASSERT_EQ(::chmod(native.constData(), 0555), 0);
    }
}

void MakeWritable(const QString& folder)
{
    if (!AsRoot())
        ::chmod(QFile::encodeName(folder).constData(), 0755);
}

} // namespace Unprivileged

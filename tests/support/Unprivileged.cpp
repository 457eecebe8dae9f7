// A forked child that drops root before it runs the body.
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Unprivileged {
namespace {

// Root of the machine, who can become "nobody". Root of a user namespace (unshare -r, as the
// network-namespace tests of an ordinary user run) maps no other user: it stays the files' owner
// and gives up its capabilities instead.
bool AsRoot()
{
    if (::geteuid() != 0)
        return false;
    QFile map(QStringLiteral("/proc/self/uid_map"));
    if (!map.open(QIODevice::ReadOnly))
        return true;
    const QStringList fields = QString::fromLatin1(map.readLine()).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    return fields == QStringList{"0", "0", "4294967295"};
}

bool AsNamespaceRoot() { return ::geteuid() == 0 && !AsRoot(); }

// What a child does to drop root, worked out in the parent: after a fork only system calls are safe.
struct Plan {
    enum Kind { Nothing, BecomeNobody, DropCapabilities } kind = Nothing;
    uid_t uid = 65534;
    gid_t gid = 65534;
};

Plan MakePlan()
{
    Plan plan;
    if (AsNamespaceRoot()) {
        plan.kind = Plan::DropCapabilities;
    } else if (AsRoot()) {
        plan.kind = Plan::BecomeNobody;
        if (const passwd* pw = ::getpwnam("nobody")) {
            plan.uid = pw->pw_uid;
            plan.gid = pw->pw_gid;
        }
    }
    return plan;
}

void Fail(const char* what)
{
    [[maybe_unused]] const ssize_t n = ::write(2, what, std::strlen(what));
    std::_Exit(120);
}

// Capabilities dropped keep uid 0 but take away what lets it pass permissions, for this process
// and what it runs.
void Apply(const Plan& plan)
{
    if (plan.kind == Plan::BecomeNobody) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(plan.gid) != 0 || ::setuid(plan.uid) != 0)
            Fail("could not become nobody\n");
    } else if (plan.kind == Plan::DropCapabilities) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED) != 0
            || ::syscall(SYS_capset, &header, data) != 0)
            Fail("could not drop the capabilities\n");
    }
}

uid_t NobodyUid() { return MakePlan().uid; }
gid_t NobodyGid() { return MakePlan().gid; }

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
    const Plan plan = MakePlan();
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        Apply(plan);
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

std::function<void()> DropRootInChild()
{
    const Plan plan = MakePlan();
    return [plan] { Apply(plan); };
}

void HandOver(const QString& path)
{
    if (!AsRoot())
        return;
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), NobodyUid(), NobodyGid()), 0) << path.toStdString();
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

// Runs part of a test as an ordinary user, for whom file permissions hold (root passes them all).
#pragma once

#include <QString>
#include <functional>

namespace Unprivileged {

// Runs body in a child process: as root, under the uid and gid of "nobody"; as the root of a user
// namespace, as that root without its capabilities; otherwise as the caller. Failures inside it
// print from the child and fail the calling test.
void Run(const std::function<void()>& body);

// For QProcess::setChildProcessModifier: made in the parent, drops root in the child as Run
// does. Ends the child with status 120 when that fails.
std::function<void()> DropRootInChild();

// Makes path (a file or a folder) the body's own, so it can read and write it as its owner.
void HandOver(const QString& path);

// A folder that the body cannot write: root's own, 0755, when the test runs as root; otherwise
// the caller's, 0555. MakeWritable gives the caller its folder back (to delete it).
// HandOver changes nothing unless the test runs as root.
void MakeReadOnly(const QString& folder);
void MakeWritable(const QString& folder);

} // namespace Unprivileged

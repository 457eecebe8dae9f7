// Runs part of a test as an ordinary user, for whom file permissions hold (root passes them all).
#pragma once

#include <QString>
#include <functional>

namespace Unprivileged {

// Runs body in a child process: as root, under the uid and gid of "nobody"; otherwise as the
// caller. Failures inside it print from the child and fail the calling test.
void Run(const std::function<void()>& body);

// In a child process about to run the body (or a program, as QProcess's child modifier): as root,
// become "nobody"; otherwise nothing. Ends the child with status 120 when that fails.
void DropRoot();

// Makes path (a file or a folder) the body's own, so it can read and write it as its owner.
void HandOver(const QString& path);

// A folder that the body cannot write: root's own, 0755, when the test runs as root; otherwise
// the caller's, 0555. MakeWritable gives the caller its folder back (to delete it).
void MakeReadOnly(const QString& folder);
void MakeWritable(const QString& folder);

} // namespace Unprivileged

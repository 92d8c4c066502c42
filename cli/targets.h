// Which files a run would write over: every target is looked at before the
// first result is replaced, so a run never destroys its own inputs or
// writes two results into one file.
#pragma once

#include <string>
#include <vector>

namespace varnock {

/// A file a run reads or writes, with what names it in messages (an
/// option, or "the result file").
struct NamedFile {
    std::string what;
    std::string path;
};

/// Refuses (Error, exit 2) a target that is the same file as one of `inputs`
/// or as another target: the same device and inode, symbolic links followed,
/// or for a file not made yet the same name in the same directory. Standard
/// output ("-", /dev/..., /proc/...), devices and FIFOs are written after
/// what they hold, so nothing is lost there; empty paths are skipped.
void checkTargetsApart(const std::vector<NamedFile>& targets, const std::vector<NamedFile>& inputs);

}  // namespace varnock

// Line-by-line reading of text inputs that may be plain, gzip or bgzip
// compressed. Genetic maps and haps files are commonly shipped gzipped, so
// every text input of `varnock prepare` goes through htslib's BGZF reader,
// which streams all three without holding the file.
#pragma once

#include <string>
#include <string_view>

struct BGZF;

namespace varnock::prepare {

/// Refuses (InputError naming `name`) a bgzipped file that has lost its
/// last block: bgzip ends every file with an empty block, and a file cut at
/// a block boundary otherwise reads as a shorter, valid one. Plain and
/// gzip files (which have no such block) and pipes (which cannot be looked
/// at ahead) pass.
void requireBgzfEnd(BGZF* file, const std::string& name);

class TextSource {
public:
    /// Opens `path` ("-": standard input) for one pass: a pipe cannot be
    /// read again, so whoever needs to look ahead keeps what it read.
    /// Throws InputError naming the file when it cannot be read.
    explicit TextSource(const std::string& path);
    ~TextSource();
    TextSource(const TextSource&) = delete;
    TextSource& operator=(const TextSource&) = delete;

    /// Next line without its line end (LF or CRLF); false at the end.
    /// The view stays valid until the next call.
    bool next(std::string_view& line);
    long lineNumber() const { return lineNumber_; }
    const std::string& name() const { return name_; }
    [[noreturn]] void fail(const std::string& message) const;

private:
    BGZF* file_ = nullptr;
    std::string name_;
    char* text_ = nullptr;  // htslib's kstring storage, reused for every line
    std::size_t length_ = 0;
    std::size_t capacity_ = 0;
    long lineNumber_ = 0;
};

}  // namespace varnock::prepare

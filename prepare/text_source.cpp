/*
 * Streams text lines through htslib and reports failures as InputError with the source's name and,
 * while reading, a line number. The constructor opens the file and checks its end block before any
 * line is read. Each next() call then reuses one heap buffer, which the destructor frees after
 * closing the file.
 */
#include "prepare/text_source.h"

#include <htslib/bgzf.h>
#include <htslib/kstring.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "state/errors.h"

namespace varnock::prepare {

TextSource::TextSource(const std::string& path) : name_(path == "-" ? "(standard input)" : path) {
    struct stat info {};
    if (path != "-" && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        throw InputError(name_, 0, "is a directory, expected a text file");
    }
    // Cleared so that an error left by the stat call above is not reported as the reason.
    errno = 0;
    file_ = bgzf_open(path.c_str(), "r");
    if (!file_) {
        throw InputError(name_, 0, std::string("cannot open: ") + std::strerror(errno ? errno : ENOENT));
    }
    try {
        // A constructor that throws never reaches its destructor, so the handle must be closed
        // here.
        requireBgzfEnd(file_, name_);
    } catch (...) {
        bgzf_close(file_);
        file_ = nullptr;
        throw;
    }
}

void requireBgzfEnd(BGZF* file, const std::string& name) {
    if (!file || !file->is_compressed || file->is_gzip) return;
    if (bgzf_check_EOF(file) == 0) {
        throw InputError(name, 0,
                         "the bgzipped file ends without its end-of-file block: it was cut short (expected the "
                         "whole file, as bgzip writes it)");
    }
}

TextSource::~TextSource() {
    if (file_) bgzf_close(file_);
    std::free(text_);
}

bool TextSource::next(std::string_view& line) {
    // htslib may reallocate the buffer, so its pointer and capacity are stored back before any
    // return or throw.
    kstring_t str{length_, capacity_, text_};
    const int got = bgzf_getline(file_, '\n', &str);
    text_ = str.s;
    capacity_ = str.m;
    length_ = str.l;
    if (got == -1) return false;
    if (got < -1) {
        throw InputError(name_, lineNumber_ + 1, "read failed (a damaged or truncated compressed file?)");
    }
    ++lineNumber_;
    line = std::string_view(text_, length_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

void TextSource::fail(const std::string& message) const {
    throw InputError(name_, lineNumber_, message);
}

}  // namespace varnock::prepare

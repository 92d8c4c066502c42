#!/bin/sh
# Writes a manual page from a program's own --help, so that the page lists
# every option exactly as the program declares it and cannot drift from it.
# The build runs it after linking the program (see cli/CMakeLists.txt and
# ui/qt/CMakeLists.txt).
#
#   make-manpage.sh PROGRAM TEMPLATE OUTPUT [COMMAND ...]
#
# TEMPLATE is roff with the page's prose; its line @OPTIONS@ becomes an
# OPTIONS section from `PROGRAM --help` and, when COMMANDs are given, a
# COMMANDS section with one subsection per `PROGRAM COMMAND --help`.
# @VERSION@ becomes what `PROGRAM --version` prints. A COMMAND whose --help
# fails (a subcommand this build leaves out) is left out of the page.
set -eu
if [ $# -lt 3 ]; then
    echo "usage: $0 PROGRAM TEMPLATE OUTPUT [COMMAND ...]" >&2
    exit 2
fi
program=$1
template=$2
output=$3
shift 3
name=$(basename "$program")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One help text as roff: its description, the usage line, one tagged
# paragraph per option (CLI11 writes the option at column 2 and its
# description at column 30, or on the next lines when the option is longer),
# and the closing notes.
render() {
    awk '
    function esc(s) {
        gsub(/\\/, "\\e", s)
        gsub(/-/, "\\-", s)
        return s
    }
    function line(s) {
        s = esc(s)
        if (s ~ /^[.\x27]/) s = "\\&" s
        print s
    }
    function flush() {
        if (tag == "") return
        print ".TP"
        n = split(tag, parts, " ")
        flags = parts[1]
        rest = substr(tag, length(flags) + 2)
        gsub(/,/, ", ", flags)
        out = "\\fB" esc(flags) "\\fR"
        rest = esc(rest)
        gsub(/,/, ",\\:", rest)  # a place to break a long list of values
        if (rest != "") out = out " \\fI" rest "\\fR"
        print out
        line(desc)
        tag = ""
        desc = ""
    }
    BEGIN { part = "description"; tag = ""; desc = "" }
    /^Usage: / {
        print ".PP"
        print "\\fB" esc(substr($0, 8)) "\\fR"
        part = "usage"
        next
    }
    (part == "usage" || part == "gap") && /^(Options|Positionals):$/ {
        print ".PP"
        print "\\fI" $0 "\\fR"
        part = "options"
        next
    }
    part == "options" && /^$/ { flush(); part = "gap"; next }
    part == "gap" && /^$/ { next }
    part == "gap" { part = "notes"; joined = 0 }
    part == "options" && /^                              / {
        d = $0
        sub(/^ +/, "", d)
        desc = desc == "" ? d : desc " " d
        next
    }
    part == "options" && /^  [^ ]/ {
        flush()
        if (length($0) > 30 && substr($0, 29, 2) == "  ") {
            tag = substr($0, 3, 27)
            desc = substr($0, 31)
        } else {
            tag = substr($0, 3)
        }
        sub(/ +$/, "", tag)
        next
    }
    part == "description" { if ($0 != "") { print ".PP"; line($0) } next }
    part == "usage" { next }
    # The closing notes come wrapped by the program: a line that ends a
    # sentence ends a paragraph, the others run on; indented lines (command
    # lists) keep their layout.
    part == "notes" {
        if ($0 ~ /^ /) { print ".nf"; line($0); print ".fi"; joined = 0 }
        else if ($0 != "") { if (!joined) print ".PP"; line($0); joined = $0 !~ /[.:]$/ }
        next
    }
    END { flush() }
    '
}

{
    echo ".SH OPTIONS"
    "$program" --help | render
    if [ $# -gt 0 ]; then
        echo ".SH COMMANDS"
        for command in "$@"; do
            if "$program" "$command" --help > "$work/help" 2> /dev/null; then
                echo ".SS \"$name $command\""
                render < "$work/help"
            fi
        done
    fi
} > "$work/options"

version=$("$program" --version | head -n 1)
awk -v version="$version" -v options="$work/options" '
    $0 == "@OPTIONS@" { while ((getline l < options) > 0) print l; next }
    { gsub(/@VERSION@/, version); print }
' "$template" > "$work/page"
mv "$work/page" "$output"

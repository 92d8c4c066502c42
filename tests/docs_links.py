"""Every relative link of the documentation leads somewhere: README.md and
docs/*.md link files that exist, and a link with #anchor names a heading of
the page it leads to (anchors as GitHub makes them from headings).

    docs_links.py SOURCE_DIR

Prints each broken link as FILE:LINE: LINK (why) and exits 1 if there is any.
Links to web addresses (with a scheme) are not followed."""
import os
import re
import sys

root = sys.argv[1]
pages = [os.path.join(root, "README.md")]
docs = os.path.join(root, "docs")
pages += sorted(os.path.join(docs, f) for f in os.listdir(docs) if f.endswith(".md"))

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")
FENCE = re.compile(r"^\s*(```|~~~)")


def body_lines(path):
    """(line number, text) of the lines outside fenced code blocks."""
    inside = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if FENCE.match(line):
                inside = not inside
                continue
            if not inside:
                yield number, line


def slug(heading):
    """GitHub's anchor for a heading: lower case, punctuation but hyphens and
    underscores dropped, each space a hyphen."""
    text = re.sub(r"`([^`]*)`", r"\1", heading.strip()).lower()
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(path):
    seen = {}
    found = set()
    for _, line in body_lines(path):
        m = re.match(r"^(#{1,6})\s+(.*?)\s*#*\s*$", line)
        if not m:
            continue
        base = slug(m.group(2))
        n = seen.get(base, 0)
        seen[base] = n + 1
        found.add(base if n == 0 else f"{base}-{n}")
    # Explicit <a id="..."> or <a name="..."> anchors count too.
    with open(path, encoding="utf-8") as f:
        found.update(re.findall(r"<a\s+(?:id|name)=\"([^\"]+)\"", f.read()))
    return found


broken = []
cache = {}
for page in pages:
    for number, line in body_lines(page):
        # Inline code may show link syntax without being a link.
        text = re.sub(r"`[^`]*`", "", line)
        for target in LINK.findall(text):
            if re.match(r"^[a-z][a-z0-9+.-]*:", target):
                continue
            path, _, anchor = target.partition("#")
            dest = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
            where = f"{os.path.relpath(page, root)}:{number}: {target}"
            if not os.path.exists(dest):
                broken.append(f"{where} (no such file)")
                continue
            if anchor and dest.endswith(".md"):
                if dest not in cache:
                    cache[dest] = anchors(dest)
                if anchor not in cache[dest]:
                    broken.append(f"{where} (no heading with that anchor in {os.path.relpath(dest, root)})")

for b in broken:
    print(b)
sys.exit(1 if broken else 0)

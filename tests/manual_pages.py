"""The manual pages render and list every option: `man -l` renders varnock.1
and varnock-gui.1 without error, and every option that `--help` of varnock,
of each of its commands and of varnock-gui names stands in the page (a
command's options in its own subsection). Every command that `varnock --help`
mentions has its subsection.

    manual_pages.py VARNOCK VARNOCK_1 VARNOCK_GUI VARNOCK_GUI_1 COMMAND...

VARNOCK_GUI and VARNOCK_GUI_1 are "-" in a build without the window."""
import os
import re
import shutil
import subprocess
import sys

varnock, varnock_page, gui, gui_page, *commands = sys.argv[1:]
failures = []
if shutil.which("man") is None:
    print("man not found (package man-db): the manual pages are not checked")
    sys.exit(77)


def help_text(*argv):
    done = subprocess.run(argv, capture_output=True, text=True)
    if done.returncode != 0:
        failures.append(f"{' '.join(argv)} exits {done.returncode}: {done.stderr.strip()}")
    return done.stdout


def options_of(text):
    """The options a --help text declares: the names in its Options and
    Positionals sections (CLI11 writes them from column 2 to column 30)."""
    names = []
    section = False
    for line in text.splitlines():
        if line in ("Options:", "Positionals:"):
            section = True
        elif not line:
            section = False
        elif section and line.startswith("  ") and not line.startswith("   "):
            head = line[2:30] if len(line) > 30 and line[28:30] == "  " else line[2:]
            names += re.findall(r"(?<![\w-])--?[A-Za-z][\w-]*", head.split(" ")[0])
            if not head.startswith("-"):  # a positional: its name
                names.append(head.split(" ")[0])
    return names


def render(page):
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", MANWIDTH="250", MAN_KEEP_FORMATTING="")
    done = subprocess.run(["man", "-l", page], capture_output=True, text=True, env=env)
    if done.returncode != 0 or not done.stdout.strip():
        failures.append(f"man -l {page} fails ({done.returncode}): {done.stderr.strip()}")
    # man may still mark bold and underline by overstriking when not on a terminal.
    return re.sub(r".\x08", "", done.stdout)


def sections(text, indent):
    """Rendered text by heading: sections stand at the margin, subsections
    are indented three spaces."""
    parts = {"": []}
    current = ""
    for line in text.splitlines():
        if line.startswith(indent) and line[len(indent):][:1].strip() and not line.startswith(indent + " "):
            current = line.strip()
            parts[current] = []
        parts[current].append(line)
    return {k: "\n".join(v) for k, v in parts.items()}


def check(where, text, options):
    """Each option must head a tagged paragraph (its line, indented seven
    spaces, starts with it or with its short form and it)."""
    for option in options:
        if not re.search(r"^ {7}(?:-\w, )?" + re.escape(option) + r"(?![\w-])", text, re.M):
            failures.append(f"{where}: {option} is not in the manual page")


page = render(varnock_page)
commands_of_page = sections(page, "   ")
top = help_text(varnock, "--help")
check("varnock --help", sections(page, "").get("OPTIONS", ""), options_of(top))
# A command the help names must have its subsection here.
mentioned = set(re.findall(r"^  ([a-z][a-z-]+)\s", top, re.M))
mentioned |= set(re.findall(r"\bvarnock ([a-z][a-z-]+)\b", top))


def is_command(name):
    done = subprocess.run([varnock, name, "--help"], capture_output=True, text=True)
    return done.returncode == 0 and f"Usage: varnock {name} " in done.stdout


for name in sorted(n for n in mentioned - set(commands) if is_command(n)):
    failures.append(f"varnock --help names the command {name}, which the manual page does not cover")
for command in commands:
    heading = f"varnock {command}"
    if heading not in commands_of_page:
        failures.append(f"the manual page has no subsection {heading}")
        continue
    check(f"varnock {command} --help", commands_of_page[heading],
          options_of(help_text(varnock, command, "--help")))

if gui != "-":
    gui_text = sections(render(gui_page), "").get("OPTIONS", "")
    check("varnock-gui --help", gui_text, options_of(help_text(gui, "--help")))

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)

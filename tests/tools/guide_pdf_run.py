#!/usr/bin/env python3
"""Runs `guide-pdf` on guides written here and reads the PDFs back with
poppler's pdfinfo and pdftotext: nothing of the text is lost on the way
(every paragraph of a long chapter is on some page) and it reads back as
typed (no ligature characters), every chapter begins a
page of its own and the contents give that page, no page ends on a
headline, the title and the defines arrive, a picture is drawn to the text's width,
and a missing picture or
chapter, or bad arguments, fail with the reason and leave no file."""

import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

TITLE = "Guide Of Tests"
FAILURES = []


def check(condition, text):
    if not condition:
        FAILURES.append(text)
    return condition


def run_tool(tool, args):
    return subprocess.run([tool, *args], capture_output=True, text=True, timeout=120)


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    fields = dict(line.split(":", 1) for line in info.splitlines() if ":" in line)
    return int(fields["Pages"]), fields["Title"].strip()


def page_lines(path, page):
    text = subprocess.run(["pdftotext", "-layout", "-f", str(page), "-l", str(page), path, "-"],
                          capture_output=True, text=True, check=True).stdout
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    # The foot of every page after the first: the title and the number.
    if page > 1 and check(lines and re.fullmatch(re.escape(TITLE) + r"\s+" + str(page), lines[-1]),
                          f"page {page} has no foot line: {lines[-1:]}"):
        lines = lines[:-1]
    return lines


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def write_png(path, width, height):
    """A plain red picture."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    rows = b"".join(b"\x00" + b"\xc8\x1e\x1e" * width for _ in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def test_picture(tool, folder):
    """A picture wider than the page is embedded whole and drawn at the
    width of the text (170 mm of A4 between 20 mm margins)."""
    write_png(os.path.join(folder, "wide.png"), 2000, 100)
    title = write(folder, "t.md", "# T\n")
    chapter = write(folder, "c.md", "# C\n\nBefore.\n\n![a wide picture](wide.png)\n\nAfter.\n")
    out = os.path.join(folder, "picture.pdf")
    p = run_tool(tool, ["--output", out, "--title", "T", title, chapter])
    if not check(p.returncode == 0, f"picture: exit {p.returncode}: {p.stderr}"):
        return
    listing = subprocess.run(["pdfimages", "-list", out], capture_output=True, text=True, check=True).stdout
    rows = [line.split() for line in listing.splitlines()[2:] if line.strip()]
    if not check(len(rows) == 1, f"picture: {len(rows)} images embedded"):
        return
    width, x_ppi = int(rows[0][3]), float(rows[0][12])
    check(width == 2000, f"picture: embedded {width} pixels wide")
    drawn_mm = width / x_ppi * 25.4
    check(abs(drawn_mm - 170) < 2, f"picture: drawn {drawn_mm:.1f} mm wide")


def long_chapter(number, paragraphs):
    """A chapter of numbered paragraphs with a section every few, so that
    some headlines fall at the foot of a page whatever the fonts."""
    parts = [f"# Chapter {number}\n"]
    for i in range(paragraphs):
        if i % 5 == 0:
            parts.append(f"## Section {number}-{i // 5}\n")
        words = " ".join(f"word{j}" for j in range(20 + (i * 7) % 40))
        parts.append(f"Paragraph c{number}p{i} {words}.\n")
    return "\n".join(parts)


def test_long_guide(tool, folder):
    chapters = [
        write(folder, "00-title.md", f"# {TITLE}\n\nVersion @VERSION@ of @NAME@\n\nFind the files that flow.\n"),
        write(folder, "01-one.md", long_chapter(1, 60)),
        write(folder, "02-two.md", long_chapter(2, 45) + "\n| A | B |\n|---|---|\n| cell a | cell b |\n"),
    ]
    out = os.path.join(folder, "guide.pdf")
    p = run_tool(tool, ["--output", out, "--title", TITLE, "--define", "VERSION=9.8.7",
                        "--define", "NAME=the tests", *chapters])
    if not check(p.returncode == 0, f"long guide: exit {p.returncode}: {p.stderr}"):
        return
    check(not os.path.exists(out + ".part"), "the partial file stayed")
    count, title = pdf_pages(out)
    check(title == TITLE, f"title {title!r}")
    pages = {n: page_lines(out, n) for n in range(1, count + 1)}
    text = "\n".join("\n".join(lines) for lines in pages.values())

    check("Version 9.8.7 of the tests" in text, "the defines were not replaced")
    # Searchable as typed: no "fi" or "fl" ligature characters.
    check("Find the files that flow." in text and "\ufb01" not in text and "\ufb02" not in text,
          "the text reads back with ligatures")
    for chapter, paragraphs in ((1, 60), (2, 45)):
        for i in range(paragraphs):
            check(re.search(rf"Paragraph c{chapter}p{i} ", text), f"paragraph c{chapter}p{i} is lost")
    check("cell a" in text and "cell b" in text, "the table is lost")

    # Where each headline is, and what the contents say of it (the
    # contents' lines end in a page number, which no headline does).
    found = {}
    for n, lines in pages.items():
        for line in lines:
            m = re.fullmatch(r"(\d+(?:\.\d+)?)\s+((?:Chapter|Section) [\d-]+)", line)
            if m and n > 1:
                # Once only: not also, hidden, at the foot of the page before.
                check(m.group(2) not in found, f"{m.group(2)} is on pages {found.get(m.group(2))} and {n}")
                found[m.group(2)] = (m.group(1), n)
        # No page ends on a headline.
        if lines:
            check(not re.fullmatch(r"\d+\.\d+\s+Section [\d-]+", lines[-1]), f"page {n} ends on {lines[-1]!r}")
    contents = {}
    for line in contents_lines(pages):
        m = re.fullmatch(r"(\d+(?:\.\d+)?)\s+((?:Chapter|Section) [\d-]+)\s+(\d+)", line)
        if m:
            contents[m.group(2)] = (m.group(1), int(m.group(3)))
    check(len(contents) == 2 + 12 + 9, f"the contents list {len(contents)} headlines")
    for name, entry in contents.items():
        check(found.get(name) == entry, f"{name}: the contents say {entry}, the text has {found.get(name)}")
    # Numbered in order: chapters 1 and 2, their sections from 1 each.
    check(contents.get("Chapter 2", ("",))[0] == "2", "chapter 2 is not numbered 2")
    check(contents.get("Section 2-0", ("",))[0] == "2.1", "sections are not numbered within their chapter")
    check(contents.get("Section 1-11", ("",))[0] == "1.12", "sections are not numbered in order")
    for chapter in ("Chapter 1", "Chapter 2"):
        page = found.get(chapter, ("", 0))[1]
        first = pages.get(page, [])
        check(first and first[0].endswith(chapter), f"{chapter} does not begin its page: {first[:1]}")


def contents_lines(pages):
    """The lines of the contents: from "Contents" to the first chapter's page."""
    lines = []
    started = False
    for n in sorted(pages):
        for line in pages[n]:
            if line == "Contents":
                started = True
                continue
            if started and re.fullmatch(r"1\s+Chapter 1", line):
                return lines
            if started:
                lines.append(line)
    return lines


def test_failures(tool, folder):
    title = write(folder, "t.md", "# T\n")
    chapter = write(folder, "c.md", "# C\n\n![picture](missing.png)\n")
    out = os.path.join(folder, "bad.pdf")
    cases = [
        ("missing picture", ["--output", out, "--title", "T", title, chapter], 1, "missing.png"),
        ("missing chapter", ["--output", out, "--title", "T", title, os.path.join(folder, "none.md")], 1,
         "none.md"),
        ("no chapter heading", ["--output", out, "--title", "T", title], 1, "chapter"),
        ("no output", ["--title", "T", title], 2, "usage:"),
        ("unknown option", ["--output", out, "--title", "T", "--colour", "x", title], 2, "usage:"),
        ("bad define", ["--output", out, "--title", "T", "--define", "=x", title], 2, "usage:"),
    ]
    for name, args, status, reason in cases:
        p = run_tool(tool, args)
        check(p.returncode == status, f"{name}: exit {p.returncode}, expected {status}")
        check(reason in p.stderr, f"{name}: {p.stderr!r} does not name {reason!r}")
        check(not os.path.exists(out) and not os.path.exists(out + ".part"), f"{name}: a file was left")


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        test_long_guide(tool, folder)
    with tempfile.TemporaryDirectory() as folder:
        test_picture(tool, folder)
    with tempfile.TemporaryDirectory() as folder:
        test_failures(tool, folder)
    for failure in FAILURES:
        print("FAIL:", failure)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())

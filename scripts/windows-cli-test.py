#!/usr/bin/env python3
"""lumora-cli.exe under Wine, run as a Windows user runs it, its outputs checked with Linux's own
readers (qpdf, unzip, Python's zipfile) and compared with the Linux lumora-cli's:

  windows-cli-test.py [WINDOWS_BUILD_DIR] [LINUX_BUILD_DIR]

Cases: drive-letter paths with "\\", non-ASCII folder and picture names (Latin, Greek, CJK) as
arguments and in the log, a source path past 260 characters, a read-only output file, an
existing output folder, a conversion with PDF and ZIP against the Linux build, an import that
keeps contents and modification times, HEIC, AVIF, WebP and TIFF pictures against the Linux build,
and Ctrl-C in the middle of a run. What needs Linux
facilities (signals other than Ctrl-C, pseudo-terminals, tmpfs, chattr) is left to test_cli and
test_faults on Linux.
"""

import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WINDOWS_DIR = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build-windows")
LINUX_DIR = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build")
WINDOWS_CLI = os.path.join(WINDOWS_DIR, "src", "cli", "lumora-cli.exe")
LINUX_CLI = os.path.join(LINUX_DIR, "src", "cli", "lumora-cli")
DATA = os.path.join(ROOT, "tests", "data")
PICTURES = {  # sample inputs by extension
    ".bmp": os.path.join(DATA, "bmpsuite", "g", "rgb24.bmp"),
    ".png": os.path.join(DATA, "pngsuite", "basn2c08.png"),
    ".jpg": os.path.join(DATA, "jpeg", "good", "baseline-420.jpg"),
}
# One name of each script, as folder names and as picture names.
NAMES = ["Été straße", "Ελληνικά", "旅行の写真"]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("  FAILED: " + what)
    return condition


class Result:
    def __init__(self, status, out, err):
        self.status, self.out, self.err = status, out, err


def windows_path(path):
    """The Linux path as Wine shows it: drive Z:, backslashes."""
    return "Z:" + path.replace("/", "\\")


def wine_command(args):
    return [os.path.join(ROOT, "scripts", "windows-wine.sh"), os.path.join(WINDOWS_DIR, "wine"),
            WINDOWS_CLI] + args


def text(data):
    """Standard output or error as text: UTF-8, Windows line ends taken as one."""
    return data.decode("utf-8").replace("\r\n", "\n")


def run_windows(args, cwd=None):
    """lumora-cli.exe with standard input from the null device and both outputs redirected."""
    done = subprocess.run(wine_command(args), stdin=subprocess.DEVNULL, capture_output=True,
                          cwd=cwd, check=False)
    return Result(done.returncode, text(done.stdout), text(done.stderr))


def run_linux(args):
    done = subprocess.run([LINUX_CLI] + args, stdin=subprocess.DEVNULL, capture_output=True,
                          check=False)
    return Result(done.returncode, done.stdout.decode(), done.stderr.decode())


def make_pictures(folder, names, samples=None):
    """One picture per name: the file samples names for it, or else the sample of its
    extension."""
    os.makedirs(folder, exist_ok=True)
    for name in names:
        sample = (samples or {}).get(name) or PICTURES[os.path.splitext(name)[1].lower()]
        shutil.copyfile(sample, os.path.join(folder, name))


def hidden_files(folder):
    return [os.path.join(d, n) for d, _, files in os.walk(folder) for n in files
            if n.startswith(".")]


def case(function):
    """Runs one case and says how long it took."""
    def run(work):
        print(function.__name__.replace("_", " ") + " ...")
        start = time.monotonic()
        folder = os.path.join(work, function.__name__)
        os.makedirs(folder)
        try:
            function(folder)
        except Exception as error:  # a case that cannot go on fails; the others still run
            check(False, "%s: %r" % (function.__name__, error))
        print("  %.1f s" % (time.monotonic() - start))
    return run


# ---- Names and paths -----------------------------------------------------------------------

@case
def non_ascii_names_and_drive_paths(work):
    """Each folder given as Z:\\... (and one relative to the current folder): its pictures are
    converted under their own names, and the log shows the names as UTF-8, with no bar when
    standard error is not a console."""
    for index, name in enumerate(NAMES):
        source = os.path.join(work, name)
        pictures = [name + " 1.bmp", name + " 2.png", name + " 3.jpg"]
        make_pictures(source, pictures)
        relative = index == len(NAMES) - 1
        argument = name if relative else windows_path(source)
        result = run_windows(["convert", "--size", "none", argument], cwd=work)
        if not check(result.status == 0, "%s: exit %d: %s" % (name, result.status, result.err)):
            continue
        check(result.out.startswith("Processing pictures ---\nSource folder: %s\\\n"
                                    % windows_path(source)), "%s: log header: %r" % (name,
                                                                                   result.out))
        output = os.path.join(source, name + " Revised")
        for picture in pictures:
            check(("\n%s\n" % picture) in result.out, "%s: log line of %s" % (name, picture))
            jpeg = os.path.join(output, os.path.splitext(picture)[0] + ".jpg")
            check(os.path.isfile(jpeg), "%s: %s not written" % (name, jpeg))
        check(result.out.endswith("Finished: 3 pictures processed, 0 errors.\n"),
              "%s: last log line: %r" % (name, result.out[-80:]))
        check("\r" not in result.out + result.err and "[#" not in result.err,
              "%s: a bar or a stray carriage return without a console: %r" % (name, result.err))


@case
def source_path_past_260_characters(work):
    source = work
    while len(windows_path(source)) <= 300:
        source = os.path.join(source, "Ordner mit langem Namen é " + str(len(source)))
    make_pictures(source, ["Bild ß.jpg"])
    result = run_windows(["convert", "--size", "none", windows_path(source)])
    check(result.status == 0, "long path: exit %d: %s" % (result.status, result.err))
    output = os.path.join(source, os.path.basename(source) + " Revised", "Bild ß.jpg")
    check(os.path.isfile(output), "long path: %s not written" % output)


# ---- Existing outputs ------------------------------------------------------------------------

@case
def existing_output_folder(work):
    """Without a console on standard input nothing is asked: exit 3 and the way out on standard
    error; --overwrite replaces the pictures."""
    source = os.path.join(work, "Ελλάδα")
    make_pictures(source, ["α.jpg"])
    output = os.path.join(source, "Ελλάδα Revised")
    os.makedirs(output)
    stale = os.path.join(output, "α.jpg")
    with open(stale, "wb") as f:
        f.write(b"an older output")
    result = run_windows(["convert", "--size", "none", windows_path(source)])
    check(result.status == 3, "existing output: exit %d, not 3" % result.status)
    check(result.out == "", "existing output: a log was printed: %r" % result.out)
    check(result.err == "lumora-cli: \"%s\" exists; use --overwrite to replace its pictures\n"
          % windows_path(output), "existing output: message %r" % result.err)
    with open(stale, "rb") as f:
        check(f.read() == b"an older output", "existing output: replaced without --overwrite")

    result = run_windows(["convert", "--size", "none", "--overwrite", windows_path(source)])
    check(result.status == 0, "--overwrite: exit %d: %s" % (result.status, result.err))
    with open(stale, "rb") as f:
        check(f.read(3) == b"\xff\xd8\xff", "--overwrite: the older output was not replaced")


@case
def read_only_output_file(work):
    """A read-only file where a picture's output goes (Wine shows a file without write permission
    as read-only): that picture fails as a whole, the file stays as it was, the others are
    written and no temporary file is left."""
    source = os.path.join(work, "Trip")
    make_pictures(source, ["a.jpg", "b.png"])
    output = os.path.join(source, "Trip Revised")
    os.makedirs(output)
    locked = os.path.join(output, "a.jpg")
    with open(locked, "wb") as f:
        f.write(b"locked")
    os.chmod(locked, 0o444)
    result = run_windows(["convert", "--size", "none", "--overwrite", windows_path(source)])
    check(result.status == 1, "read-only output: exit %d, not 1" % result.status)
    check("\na.jpg !!! Error. Bad format?\n" in result.out, "read-only output: log %r"
          % result.out)
    check(result.err.startswith("lumora-cli: a.jpg: "), "read-only output: reason %r"
          % result.err)
    with open(locked, "rb") as f:
        check(f.read() == b"locked", "read-only output: the read-only file was changed")
    check(os.path.isfile(os.path.join(output, "b.jpg")), "read-only output: b.jpg not written")
    check(hidden_files(source) == [], "read-only output: left %s" % hidden_files(source))


# ---- The same run on both systems -------------------------------------------------------------

# What may differ between the two systems' outputs; everything else must be the same bytes.
#   PDF: /CreationDate and /ModDate, the local time of the run; and the fonts of captions outside
#   WinAnsi, which are the system's own (fontconfig's on Linux, the fonts folder on Windows; the
#   bare Wine prefix has none for Greek and CJK). Hence a caption-font-free book is compared
#   whole, and in the other only the pictures are.
#   ZIP: the DOS date and time (each output file's modification time) in both headers. "Version
#   made by" and the external attributes are defined per system by the format; they are masked
#   too and reported, the writer giving the same on both.
PDF_DATE = re.compile(rb"/(CreationDate|ModDate) \(D:\d{14}[^)]*\)")
PDF_IMAGE = re.compile(rb"/Subtype /Image[^>]*>>\s*stream\r?\n(.*?)\r?\nendstream", re.S)


def masked_pdf(data):
    return PDF_DATE.sub(lambda m: b"/" + m.group(1) + b" (D:...)", data)


def zip_records(data):
    """The ZIP's bytes with the per-system fields zeroed, and those fields per name."""
    data = bytearray(data)
    fields = {}
    at = 0
    while at + 4 <= len(data):
        signature = data[at:at + 4]
        if signature == b"PK\x03\x04":  # local header: date and time at 10
            name_length, extra_length = int.from_bytes(data[at + 26:at + 28], "little"), \
                int.from_bytes(data[at + 28:at + 30], "little")
            compressed = int.from_bytes(data[at + 18:at + 22], "little")
            data[at + 10:at + 14] = bytes(4)
            at += 30 + name_length + extra_length + compressed
        elif signature == b"PK\x01\x02":  # central record: made by at 4, date 12, external 38
            name_length = int.from_bytes(data[at + 28:at + 30], "little")
            extra_length = int.from_bytes(data[at + 30:at + 32], "little")
            comment_length = int.from_bytes(data[at + 32:at + 34], "little")
            name = bytes(data[at + 46:at + 46 + name_length]).decode("utf-8")
            fields[name] = (data[at + 5], int.from_bytes(data[at + 38:at + 42], "little"))
            data[at + 4:at + 6] = bytes(2)
            data[at + 12:at + 16] = bytes(4)
            data[at + 38:at + 42] = bytes(4)
            at += 46 + name_length + extra_length + comment_length
        else:
            break  # the end records: offsets and counts, compared as they are
    return bytes(data), fields


def convert_on_both(work, folder, names, options, samples=None):
    """The same pictures converted by both builds; the two output folders."""
    outputs = {}
    for system, run, path in (("linux", run_linux, lambda p: p),
                              ("windows", run_windows, windows_path)):
        source = os.path.join(work, system, folder)
        make_pictures(source, names, samples)
        result = run(["convert"] + options + [path(source)])
        check(result.status == 0, "%s run: exit %d: %s" % (system, result.status, result.err))
        outputs[system] = os.path.join(source, folder + " Revised")
    return outputs


def read(folder, name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


@case
def conversion_with_pdf_and_zip_matches_linux(work):
    names = ["été.bmp", "Straße.png", "Ωμέγα.jpg", "写真.JPG", "ελληνικά.bmp", "中文.png"]
    outputs = convert_on_both(work, "Fotos ÄÖÜ", names, ["--pdf", "2", "--pdf-names", "--zip"])
    linux, windows = outputs["linux"], outputs["windows"]
    listing = sorted(os.listdir(windows))
    expected = sorted([os.path.splitext(n)[0] + "_640x480.jpg" for n in names] +
                      ["Lumora.pdf", "Lumora.zip"])
    check(listing == expected, "Windows outputs: %s" % listing)
    check(sorted(os.listdir(linux)) == listing, "Linux outputs: %s" % os.listdir(linux))
    jpegs = [n for n in listing if n.endswith(".jpg")]
    for name in jpegs:
        check(read(linux, name) == read(windows, name), "%s: JPEG bytes differ" % name)

    qpdf = subprocess.run(["qpdf", "--check", os.path.join(windows, "Lumora.pdf")],
                          capture_output=True, text=True, check=False)
    check(qpdf.returncode == 0, "qpdf --check: %s%s" % (qpdf.stdout, qpdf.stderr))
    images = {s: PDF_IMAGE.findall(read(outputs[s], "Lumora.pdf")) for s in outputs}
    check(len(images["windows"]) == len(names) and images["linux"] == images["windows"],
          "the PDFs' pictures differ (%d and %d)" % (len(images["linux"]),
                                                     len(images["windows"])))

    archive = os.path.join(windows, "Lumora.zip")
    unzip = subprocess.run(["unzip", "-t", archive], capture_output=True, check=False)
    check(unzip.returncode == 0, "unzip -t: %s" % unzip.stdout.decode(errors="replace"))
    with zipfile.ZipFile(archive) as z:
        check(z.testzip() is None, "zipfile: a damaged entry")
        check(sorted(z.namelist()) == jpegs, "zipfile names: %s" % z.namelist())
        for info in z.infolist():
            check(z.read(info) == read(windows, info.filename), "%s: ZIP copy differs"
                  % info.filename)
    linux_zip, linux_fields = zip_records(read(linux, "Lumora.zip"))
    windows_zip, windows_fields = zip_records(read(windows, "Lumora.zip"))
    check(linux_zip == windows_zip, "the ZIPs differ beyond dates, made-by and attributes")
    for system, fields in (("Linux", linux_fields), ("Windows", windows_fields)):
        print("  %s ZIP: made by system %s, external attributes %s" % (
            system, sorted({f[0] for f in fields.values()}),
            sorted({"%#x" % f[1] for f in fields.values()})))


@case
def book_with_winansi_captions_matches_linux(work):
    names = ["Ärger.jpg", "café.png", "Straße.bmp"]
    outputs = convert_on_both(work, "Bücher", names, ["--pdf", "3", "--pdf-names"])
    books = {s: read(outputs[s], "Lumora.pdf") for s in outputs}
    check(masked_pdf(books["linux"]) == masked_pdf(books["windows"]),
          "the PDFs differ beyond their dates")


# The more formats: a picture of each kind that their decoders take a path of their own for, made
# by the formats' own encoders (make setup installs them): libde265 and dav1d through libheif,
# libwebp with its demuxer, and libtiff with zlib and libjpeg. {photo} is a 227x149 photograph
# (odd sizes, 4:2:0 in HEIC and AVIF), {ppm} the same as PPM, {deep} 16 bits a sample (10-bit
# HEIC and AVIF), {alpha} with transparency, {rgb} without, {made} the folder of these pictures.
# The 10-bit AVIF is 4:2:2: Debian's libaom encoder fails an assertion on this 10-bit picture in
# 4:2:0 and 4:4:4.
MORE_FORMATS = [
    ("heic.heic", "heif-enc -q 90 {photo} -o"),
    ("heic-10-bit.heic", "heif-enc -b 10 -q 90 {deep} -o"),
    ("heic-alpha.heic", "heif-enc -q 90 {alpha} -o"),
    ("avif.avif", "heif-enc -A -q 90 {photo} -o"),
    ("avif-10-bit.avif", "heif-enc -A -b 10 -p chroma=422 -q 90 {deep} -o"),
    ("webp-lossy.webp", "cwebp -quiet -q 90 {photo} -o"),
    ("webp-alpha.webp", "cwebp -quiet -lossless {alpha} -o"),
    ("webp-frames.webp", "img2webp -lossless {rgb} {alpha} -o"),
    ("tiff-lzw.tif", "ppm2tiff -c lzw {ppm}"),
    ("tiff-deflate.tif", "ppm2tiff -c zip {ppm}"),
    ("tiff-jpeg.tif", "ppm2tiff -c jpeg -r 16 {ppm}"),
    ("tiff-tiles.tif", "tiffcp -t -w 16 -l 16 {made}/tiff-lzw.tif"),
    ("tiff-pages.tif", "tiffcp {made}/tiff-deflate.tif {made}/tiff-jpeg.tif"),
]


@case
def more_formats_match_linux(work):
    """Each picture of MORE_FORMATS converted at full size and quality 100: the same JPEG bytes
    on both systems."""
    made = os.path.join(work, "made")
    os.makedirs(made)
    photo = PICTURES[".jpg"]
    ppm = os.path.join(work, "photo.ppm")
    subprocess.run(["djpeg", "-pnm", "-outfile", ppm, photo], check=True)
    png = os.path.join(DATA, "pngsuite")
    values = {"photo": photo, "ppm": ppm, "made": made, "rgb": os.path.join(png, "basn2c08.png"),
              "deep": os.path.join(png, "basn2c16.png"),
              "alpha": os.path.join(png, "basn6a08.png")}
    values = {key: shlex.quote(value) for key, value in values.items()}
    samples = {}
    for name, command in MORE_FORMATS:
        samples[name] = os.path.join(made, name)
        made_one = subprocess.run(shlex.split(command.format(**values)) + [samples[name]],
                                  stdin=subprocess.DEVNULL, capture_output=True, check=False)
        if not check(made_one.returncode == 0, "%s not made: %s" % (
                name, made_one.stderr.decode(errors="replace"))):
            return
    outputs = convert_on_both(work, "Formate", list(samples),
                              ["--more-formats", "--size", "none", "--quality", "100"], samples)
    linux, windows = outputs["linux"], outputs["windows"]
    expected = sorted(os.path.splitext(name)[0] + ".jpg" for name in samples)
    check(sorted(os.listdir(windows)) == expected, "Windows outputs: %s" % os.listdir(windows))
    check(sorted(os.listdir(linux)) == expected, "Linux outputs: %s" % os.listdir(linux))
    for name in set(expected) & set(os.listdir(windows)) & set(os.listdir(linux)):
        check(read(linux, name) == read(windows, name), "%s: JPEG bytes differ" % name)


# ---- Import ----------------------------------------------------------------------------------

def make_card(card, names, base_ns):
    """Camera files with non-ASCII names in two groups three hours apart, their times with odd
    seconds and fractions; each file's contents by name."""
    files = {}
    for i, name in enumerate(names):
        path = os.path.join(card, "DCIM", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        content = bytes(range(256)) * 12 + name.encode()
        with open(path, "wb") as f:
            f.write(content)
        mtime = base_ns + (i // 2) * 3 * 3600 * 10**9 + i * 1_234_567_891
        os.utime(path, ns=(mtime, mtime))
        files[os.path.basename(name)] = content
    return files


def imported(destination):
    """The files below the one run folder: {group/name: (contents, modification time)}."""
    runs = os.listdir(destination) if os.path.isdir(destination) else []
    if len(runs) != 1:
        return {}
    found = {}
    run = os.path.join(destination, runs[0])
    for folder, _, names in os.walk(run):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, run)] = (f.read(), os.stat(path).st_mtime_ns)
    return found


@case
def import_keeps_contents_and_times(work):
    """Copies, then moves, a card with non-ASCII names on both systems: every picture arrives
    with its contents, in the same group, with the same modification time as on Linux (its
    time rounded as the import's rule says) and, for a move, leaves the card."""
    names = ["IMG_é1.JPG", "Ωραία 2.jpg", "写真3.jpeg", "sub/IMG_4.JPG"]
    for operation in ("--copy", "--move"):
        results = {}
        for system, run, path in (("linux", run_linux, lambda p: p),
                                  ("windows", run_windows, windows_path)):
            card = os.path.join(work, operation[2:], system, "Karte ß Κάρτα カード")
            destination = os.path.join(work, operation[2:], system, "Bilder 写真")
            files = make_card(card, names, 1_600_000_001 * 10**9)  # in summer time
            result = run(["import", path(card), path(destination), operation])
            check(result.status == 0, "%s import %s: exit %d: %s" % (system, operation,
                                                                    result.status, result.err))
            results[system] = imported(destination)
            left = sorted(os.path.basename(p) for d, _, n in os.walk(card)
                          for p in n)
            check(left == ([] if operation == "--move" else sorted(files)),
                  "%s import %s: left on the card: %s" % (system, operation, left))
        windows, linux = results["windows"], results["linux"]
        check(sorted(os.path.basename(p) for p in windows) == sorted(files),
              "import %s: arrived %s" % (operation, sorted(windows)))
        for relative, (content, mtime) in windows.items():
            check(content == files[os.path.basename(relative)],
                  "import %s: %s: contents differ" % (operation, relative))
            check(linux.get(relative, (None, None))[1] == mtime,
                  "import %s: %s: modified %d on Windows, %s on Linux" % (
                      operation, relative, mtime, linux.get(relative, (None, None))[1]))


# ---- Ctrl-C ----------------------------------------------------------------------------------

@case
def ctrl_c_stops_cleanly(work):
    """Wine turns SIGINT into the console's Ctrl-C event: the picture at hand is completed, the
    PDF is closed, no ZIP is written, no temporary file stays, and the exit status is 130."""
    source = os.path.join(work, "Viele Bilder")
    os.makedirs(source)
    first = os.path.join(source, "P01.jpg")
    ppm = os.path.join(work, "big.ppm")
    with open(ppm, "wb") as f:
        width, height = 2000, 1500
        row = bytes((x * 255 // width, (x * 7) % 256, 128) [c] for x in range(width)
                    for c in range(3))
        f.write(b"P6\n%d %d\n255\n" % (width, height) + row * height)
    subprocess.run(["cjpeg", "-quality", "90", "-outfile", first, ppm], check=True)
    count = 40
    for i in range(2, count + 1):
        shutil.copyfile(first, os.path.join(source, "P%02d.jpg" % i))
    child = subprocess.Popen(wine_command(["convert", "--pdf", "1", "--zip",
                                           windows_path(source)]),
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
    lines = 0
    while lines < 6:  # the header and three pictures
        line = child.stdout.readline()
        if not line:
            break
        lines += 1
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=300)
    check(child.returncode == 130, "Ctrl-C: exit %d, not 130: %s" % (child.returncode,
                                                                    err.decode(errors="replace")))
    output = os.path.join(source, "Viele Bilder Revised")
    written = [n for n in os.listdir(output) if n.endswith(".jpg")] if os.path.isdir(output) \
        else []
    check(0 < len(written) < count, "Ctrl-C: %d of %d pictures written" % (len(written), count))
    print("  stopped after %d of %d pictures" % (len(written), count))
    check(not os.path.exists(os.path.join(output, "Lumora.zip")), "Ctrl-C: a ZIP was written")
    pdf = os.path.join(output, "Lumora.pdf")
    if check(os.path.isfile(pdf), "Ctrl-C: no PDF"):
        qpdf = subprocess.run(["qpdf", "--check", pdf], capture_output=True, check=False)
        check(qpdf.returncode == 0, "Ctrl-C: the PDF was not closed: %s" % qpdf.stdout)
    check(hidden_files(source) == [], "Ctrl-C: left %s" % hidden_files(source))


def main():
    for program in (WINDOWS_CLI, LINUX_CLI):
        if not os.path.isfile(program):
            print("windows-cli-test: %s is not built" % program, file=sys.stderr)
            return 1
    start = time.monotonic()
    # Both systems in a zone with daylight-saving time (Wine follows TZ as Linux does), so that
    # the import's local-time rule is compared where the offset changes over the year.
    os.environ["TZ"] = "Europe/Berlin"
    # One wineserver for all runs rather than one started (and awaited) per run. Wine's own
    # background programs start with the first program the server runs; an empty one with no
    # standard streams starts them, so that they hold none of the pipes the runs are read through.
    prefix = os.path.join(WINDOWS_DIR, "wine")
    empty = [os.path.join(ROOT, "scripts", "windows-wine.sh"), prefix, "cmd", "/c", "exit 0"]
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server = dict(os.environ, WINEPREFIX=prefix)
    subprocess.run(empty, check=True, **quiet)  # makes the prefix on first use
    subprocess.run(["wineserver", "--wait"], env=server, check=True)
    subprocess.run(["wineserver", "--persistent"], env=server, check=True, **quiet)
    subprocess.run(empty, check=True, **quiet)
    try:
        run_cases()
    finally:
        subprocess.run(["wineserver", "--kill"], env=server, check=False)
    print("windows-cli-test: %d failed checks, %.0f s" % (len(failures), time.monotonic() - start))
    return 1 if failures else 0


def run_cases():
    with tempfile.TemporaryDirectory(prefix="lumora-cli-windows-") as work:
        for run in (non_ascii_names_and_drive_paths, source_path_past_260_characters,
                    existing_output_folder, read_only_output_file,
                    conversion_with_pdf_and_zip_matches_linux,
                    book_with_winansi_captions_matches_linux, more_formats_match_linux,
                    import_keeps_contents_and_times,
                    ctrl_c_stops_cleanly):
            run(work)


if __name__ == "__main__":
    sys.exit(main())

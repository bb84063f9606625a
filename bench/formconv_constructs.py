#!/usr/bin/env python3
"""Peak memory and time of the form converter for each construct of the text
form format, against the input's bound and against the floor.

  bench/formconv_constructs.py [--build-dir DIR] [--compare FORMCONV]
                               [--sizes 10,100] [--runs 3] [--constructs a,b]

For every construct and size it makes a text form of about that many MB
that is mostly that construct, and its binary stream, then runs
`formconv to-binary` on the text and `formconv to-text` on the stream. Per
case it reports the peak resident set (GNU time's %M) against the bound
3 x input + 64 MB, and the wall time against the floor: reading the input
(cat IN > /dev/null) plus writing an output of the size the conversion
wrote (cat OUT > a new file in the same directory), both timed the same way. Runs are
interleaved (every case, every program once, then again, the programs taking
turns at going first), each run after a sync, so that none pays for writing
back another's output, and each case's timed runs after one untimed
conversion by every program, so that none pays for what the case before
left because it happens to go first; figures are
medians with the lowest and highest run. --compare adds a second formconv
(an older build, for before/after figures) to every round.
"""
import argparse, os, statistics, subprocess, sys, tempfile, time

CONSTRUCTS = {
    # one caption written as #65 codes
    "codes": lambda n: "object F: TF\n  Caption = " + "#65" * (n // 3) + "\nend\n",
    # one caption of quoted pieces joined by + across lines, as designers write them
    "pieces": lambda n: "object F: TF\n  Caption = \n" + " +\n".join(["    'abcdefgh'#13#10'ijklmnop'"] * (n // 30)) + "\nend\n",
    # one quoted string
    "longstring": lambda n: "object F: TF\n  Caption = '" + "x" * n + "'\nend\n",
    # one caption of non-ASCII characters as #n codes (Cyrillic, as design tools write it)
    "widecodes": lambda n: "object F: TF\n  Caption = " + "#1055" * (n // 5) + "\nend\n",
    # one caption of non-ASCII characters written raw (two bytes each in UTF-8)
    "rawtext": lambda n: "object F: TF\n  Caption = '" + "\u041f" * (n // 2) + "'\nend\n",
    # one set of short element names
    "set": lambda n: "object F: TF\n  Style = [" + ", ".join(["e%d" % (i % 1000) for i in range(n // 6)]) + "]\nend\n",
    # a list of small integers
    "list": lambda n: "object F: TF\n  Items = (" + " ".join(["1"] * (n // 2)) + ")\nend\n",
    # a string list, one short string a line
    "strings": lambda n: "object F: TF\n  Lines.Strings = (\n" + "\n".join(["    'line'"] * (n // 11)) + ")\nend\n",
    # binary data, 64 hex digits a line
    "binary": lambda n: "object F: TF\n  Data = {\n" + "\n".join(["    " + "0A1B2C3D" * 8] * (n // 69)) + "}\nend\n",
    # a collection of small items
    "collection": lambda n: "object F: TF\n  Columns = <\n" + "\n".join(["    item\n      Width = 10\n    end"] * (n // 36)) + ">\nend\n",
    # many small objects with a few properties each
    "objects": lambda n: "object F: TF\n" + "".join(
        "  object B%d: TButton\n    Left = %d\n    Caption = 'Button'\n    Anchors = [akLeft, akTop]\n  end\n" % (i, i % 500)
        for i in range(n // 90)) + "end\n",
}


def run(cmd, out=None):
    """Wall time of cmd and its peak RSS in KB (GNU time). Dirty pages that
    earlier runs left are written out first, so that no run pays for the
    writeback of another's output (the converter's fsync would wait for it)."""
    os.sync()
    with tempfile.NamedTemporaryFile("r") as report:
        full = ["/usr/bin/time", "-f", "%M", "-o", report.name] + cmd
        start = time.perf_counter()
        proc = subprocess.run(full, stdout=out or subprocess.DEVNULL, stderr=subprocess.PIPE)
        wall = time.perf_counter() - start
        rss = int(report.read().split()[-1])
    return proc.returncode, wall, rss, proc.stderr.decode(errors="replace").strip()


def floor(infile, outsize, work):
    """Reading the input plus writing an output of outsize bytes."""
    sample = os.path.join(work, "floor.src")
    if not os.path.exists(sample) or os.path.getsize(sample) != outsize:
        with open(sample, "wb") as f:
            f.write(b"x" * outsize)
    _, read_time, _, _ = run(["cat", infile])
    dest = os.path.join(work, "floor.dst")
    if os.path.exists(dest):
        os.unlink(dest)
    _, write_time, _, _ = run(["sh", "-c", 'cat "$1" > "$2"', "sh", sample, dest])
    os.unlink(dest)
    return read_time + write_time


def stats(values):
    return statistics.median(values), min(values), max(values)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.environ.get("BUILD_DIR", os.path.join(here, "..", "build")))
    parser.add_argument("--compare")
    parser.add_argument("--sizes", default="10,100")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--constructs", default=",".join(CONSTRUCTS))
    args = parser.parse_args()
    programs = [("now", os.path.join(args.build_dir, "formconv"))]
    if args.compare:
        programs.append(("compare", args.compare))
    for _, path in programs:
        if not os.access(path, os.X_OK):
            sys.exit("formconv_constructs: %s missing" % path)
    current = programs[0][1]
    with tempfile.TemporaryDirectory(prefix="formconv-constructs.") as work:
        cases = []
        for size in [int(s) for s in args.sizes.split(",")]:
            for name in args.constructs.split(","):
                text = os.path.join(work, "%s-%d.form" % (name, size))
                with open(text, "w", encoding="utf-8") as f:
                    f.write(CONSTRUCTS[name](size * 1000 * 1000))
                binary = os.path.join(work, "%s-%d.bin" % (name, size))
                code, _, _, err = run([current, "to-binary", text, binary])
                if code != 0:
                    sys.exit("formconv_constructs: cannot make %s: %s" % (binary, err))
                cases.append((name, size, "to-binary", text, binary))
                cases.append((name, size, "to-text", binary, text))
        results = {}
        for round_ in range(args.runs):
            for name, size, mode, infile, sample_out in cases:
                out = os.path.join(work, "out")
                # The first conversion after another case pays for what that
                # case left (the pages of the files it removed, its floor's
                # writes): each program converts the case once untimed first,
                # so that no program is favoured by the order, whatever the
                # number of runs.
                for _, path in programs:
                    run([path, mode, infile, out])
                    if os.path.exists(out):
                        os.unlink(out)
                # With --compare the programs take turns at going first.
                for label, path in programs if round_ % 2 == 0 else programs[::-1]:
                    code, wall, rss, err = run([path, mode, infile, out])
                    outsize = os.path.getsize(out) if code == 0 else 0
                    if os.path.exists(out):
                        os.unlink(out)
                    results.setdefault((name, size, mode, label), []).append((code, wall, rss, outsize, err))
                # The floor writes as many bytes as the conversion did: to-text
                # output is laid out anew and is not the size of the text made
                # here (a list of integers prints three times as long, #65 codes
                # a third as long).
                made = [r[3] for r in results[(name, size, mode, "now")] if r[0] == 0]
                f = floor(infile, made[-1] if made else os.path.getsize(sample_out), work)
                results.setdefault((name, size, mode, "floor"), []).append(f)
        print("%-11s %4s %-9s %-8s %4s %22s %8s %20s %16s" % ("construct", "MB", "mode", "program", "exit", "peak MB (min-max)",
                                                               "bound", "time s (min-max)", "x floor"))
        for name, size, mode, infile, _ in cases:
            insize = os.path.getsize(infile)
            bound = (3 * insize + 64 * 2**20) / 2**20
            fl = statistics.median(results[(name, size, mode, "floor")])
            for label, _ in programs:
                rows = results[(name, size, mode, label)]
                codes = sorted({r[0] for r in rows})
                peak = stats([r[2] / 1024 for r in rows])
                wall = stats([r[1] for r in rows])
                ratios = [r[1] / f for r, f in zip(rows, results[(name, size, mode, "floor")])]
                ratio = stats(ratios)
                print("%-11s %4d %-9s %-8s %4s %8.0f (%5.0f-%5.0f) %8.0f %7.3f (%5.3f-%5.3f) %5.1f (%4.1f-%4.1f)%s" % (
                    name, size, mode, label, ",".join(map(str, codes)), peak[0], peak[1], peak[2], bound,
                    wall[0], wall[1], wall[2], ratio[0], ratio[1], ratio[2],
                    "" if codes == [0] else "  " + rows[0][4][:80]))
            print("%-11s %4d %-9s %-8s %4s %22s %8s %7.3f" % (name, size, mode, "floor", "", "", "", fl))


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Makes the binary form fixtures of the core tests (the fuzz targets take
their seeds from tests/data too) and is the one source of the byte offset of
every fault in them.

  make_form_fixtures.py              writes the fixtures under tests/data and
                                     prints each fault's offset
  make_form_fixtures.py --check      writes nothing; fails, naming the files,
                                     when a checked-in fixture differs from
                                     what this script makes (or bad/ holds a
                                     .bin it does not make)
  make_form_fixtures.py --header F   writes the offsets as a C++ header, which
                                     tests/core/test_form_reader.cpp includes
                                     (the build makes it)

The fixtures are checked in; after changing a stream here, run the script
without arguments and commit the .bin files with the change.

Sections: stream builder, valid streams, bad streams, output.
"""
import argparse
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# ---- stream builder ---------------------------------------------------------
NULL, LIST, INT8, INT16, INT32, EXTENDED, STRING, IDENT, FALSE, TRUE, BINARY, SET, \
    LSTRING, NIL, COLLECTION, SINGLE, CURRENCY, DATE, WSTRING, INT64, UTF8STRING, DOUBLE = range(22)


class Stream:
    """Bytes plus named marks: the offset where the fault of a bad stream sits."""

    def __init__(self, signature=b"TPF0"):
        self.data = bytearray(signature)
        self.marks = {}

    def mark(self, name="fault"):
        self.marks[name] = len(self.data)
        return self

    def raw(self, b):
        self.data += bytes(b)
        return self

    def short(self, text):
        b = text.encode() if isinstance(text, str) else text
        return self.raw([len(b)]).raw(b)

    def begin(self, cls, name, prefix=None):
        if prefix is not None:
            self.raw([prefix])
        return self.short(cls).short(name)

    def prop(self, name):
        return self.short(name)

    def end(self):          # ends a property list or a child list
        return self.raw([0])

    def int(self, v):
        for tag, fmt, lo, hi in ((INT8, "<b", -2**7, 2**7), (INT16, "<h", -2**15, 2**15),
                                 (INT32, "<i", -2**31, 2**31), (INT64, "<q", -2**63, 2**63)):
            if lo <= v < hi:
                return self.raw([tag]).raw(struct.pack(fmt, v))
        raise ValueError(v)

    def string(self, text):
        return self.raw([STRING]).short(text)

    def ident(self, text):
        return self.raw([IDENT]).short(text)

    def set(self, *names):
        self.raw([SET])
        for n in names:
            self.short(n)
        return self.short("")

    def long(self, tag, payload, count=None):
        n = len(payload) if count is None else count
        return self.raw([tag]).raw(struct.pack("<I", n)).raw(payload)


def write(rel, stream):
    """Writes tests/data/<rel>."""
    path = os.path.join(HERE, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(stream.data)
    return stream


# ---- valid streams --------------------------------------------------------------
def form():
    """The form the reader tests build:

    object Form1: TTestForm
      Caption = 'Main'
      OnCreate = FormCreate
      object Panel1: TTestWidget
        Count = 300
        Enabled = False
        Align = alClient
        Anchors = [akLeft, akRight]
        Color = clRed
        Font.Name = 'Mono'
        Font.Size = -11
        Font.Style = [fsBold]
        object Memo1: TTestWidget
          Caption = 'héllo'                 (UTF8String)
          Color = 66000
          Lines.Strings = ('one' 'two')
          OnClick = Button1Click
        end
      end
      object Button1: TTestButton
        Caption = 'Go€'                     (WString)
        Bounds = (1 2 3 4)
      end
    end
    """
    s = Stream()
    s.begin("TTestForm", "Form1")
    s.prop("Caption").string("Main")
    s.prop("OnCreate").ident("FormCreate")
    s.end()
    s.begin("TTestWidget", "Panel1")
    s.prop("Count").int(300)
    s.prop("Enabled").raw([FALSE])
    s.prop("Align").ident("alClient")
    s.prop("Anchors").set("akLeft", "akRight")
    s.prop("Color").ident("clRed")
    s.prop("Font.Name").string("Mono")
    s.prop("Font.Size").int(-11)
    s.prop("Font.Style").set("fsBold")
    s.end()
    s.begin("TTestWidget", "Memo1")
    s.prop("Caption").long(UTF8STRING, "héllo".encode())
    s.prop("Color").int(66000)
    s.prop("Lines.Strings").raw([LIST]).string("one").string("two").end()
    s.prop("OnClick").ident("Button1Click")
    s.end().end()        # Memo1: properties, children
    s.end()              # Panel1's children
    s.begin("TTestButton", "Button1")
    s.prop("Caption").long(WSTRING, "Go€".encode("utf-16-le"), 3)
    s.prop("Bounds").raw([LIST]).int(1).int(2).int(3).int(4).end()
    s.end().end()
    s.end()              # Form1's children
    return s


def all_tags():
    """Every value tag once, a prefixed child and an unnamed inline child;
    the parser tests render it back as text. Integers use the smallest tag,
    so writing the parsed tree gives these bytes again."""
    s = Stream()
    s.begin("TAny", "A")
    s.prop("Ints").raw([LIST]).int(-1).int(-200).int(70000).int(5000000000).end()
    s.prop("Ext").raw([EXTENDED]).raw(struct.pack("<QH", 0xC000000000000000, 16383))   # 1.5
    s.prop("Str").string("it's")
    s.prop("Id").ident("clBtnFace")
    s.prop("F").raw([FALSE])
    s.prop("T").raw([TRUE])
    s.prop("Bin").long(BINARY, b"\x01\x02\xff")
    s.prop("Set").set("a", "b")
    s.prop("Empty").set()
    s.prop("Long").long(LSTRING, b"x" * 300)
    s.prop("Short").long(LSTRING, b"ab")
    s.prop("Nil").raw([NIL])
    s.prop("Items").raw([COLLECTION])
    s.raw([LIST]).prop("Name").string("x").end()
    s.int(3).raw([LIST]).prop("Name").string("y").prop("Width").int(5).end()
    s.end()
    s.prop("Single").raw([SINGLE]).raw(struct.pack("<f", 0.25))
    s.prop("Money").raw([CURRENCY]).raw(struct.pack("<q", 12345))
    s.prop("Date").raw([DATE]).raw(struct.pack("<d", 45000.5))
    s.prop("Wide").long(WSTRING, "Aé😀".encode("utf-16-le"), 4)
    s.prop("Utf8").long(UTF8STRING, "é".encode())
    s.prop("Double").raw([DOUBLE]).raw(struct.pack("<d", -2.5))
    s.end()
    # A prefix with the child-position flag carries its integer before the class name.
    s.raw([0xF3]).int(2).short("TAny").short("B").end().end()
    s.raw([0xF4]).short("TAny").short("").end().end()
    s.end()
    return s


def component_tree():
    """A root of the layer's own TComponent class with two nested children:
    the fuzz target reads it into a TComponent root."""
    s = Stream()
    s.begin("TComponent", "Root").end()
    s.begin("TComponent", "A").end()
    s.begin("TComponent", "B").end().end()
    s.end()
    s.end()
    return s


# ---- bad streams ------------------------------------------------------------------
def form_with(panel_props=(), root_props=(), children=None, root_class="TTestForm"):
    """object Form1: <root_class> with one Panel1: TTestWidget child, its
    properties written by the callables given; `children` replaces Panel1."""
    s = Stream()
    s.begin(root_class, "Form1")
    for p in root_props:
        p(s)
    s.end()
    if children is None:
        s.begin("TTestWidget", "Panel1")
        for p in panel_props:
            p(s)
        s.end().end()
    else:
        children(s)
    s.end()
    return s


def bad_streams():
    out = {}

    out["empty.bin"] = Stream(b"").mark()
    s = form_with()
    s.data[3:4] = b"1"
    s.marks["fault"] = 0
    out["bad-signature.bin"] = s

    s = Stream().begin("TTestForm", "Form1").prop("Caption").raw([STRING]).mark().raw([10]).raw(b"Mai")
    out["truncated-in-string.bin"] = s

    out["truncated-in-integer.bin"] = (
        Stream().begin("TTestForm", "Form1").end()
        .begin("TTestWidget", "Panel1").prop("Count").raw([INT32]).mark().raw(b"\x01\x02"))

    s = form_with()
    s.data = s.data[:-1]
    out["missing-end-of-children.bin"] = s.mark()

    out["length-past-end.bin"] = (
        Stream().begin("TTestForm", "Form1").prop("Data").raw([BINARY]).mark()
        .raw(struct.pack("<I", 0x7FFFFFFF)).raw(b"\x01\x02"))

    # 2^31 code units are 2^32 bytes: a reader multiplying in 32 bits sees 0.
    out["wstring-count-past-end.bin"] = (
        Stream().begin("TTestForm", "Form1").prop("Caption").raw([WSTRING]).mark()
        .raw(struct.pack("<I", 0x80000000)).raw(b"A\x00"))

    out["unknown-tag.bin"] = form_with(root_props=[lambda s: s.prop("Caption").mark().raw([22, 0])])

    out["bad-prefix.bin"] = form_with(children=lambda s: s.mark().raw([0xF8]).begin("TTestWidget", "Panel1").end().end())

    out["child-position-not-integer.bin"] = form_with(
        children=lambda s: s.raw([0xF2]).mark().string("x").begin("TTestWidget", "Panel1").end().end())

    s = form_with()
    out["trailing-bytes.bin"] = s.mark().raw([0])

    # Form1 and Panel1 are two levels, so the 63rd list is the 65th level.
    def deep_lists(s):
        s.prop("Bounds")
        for i in range(63):
            if i == 62:
                s.mark()
            s.raw([LIST])
        s.raw([0] * 63)
    out["too-deep-lists.bin"] = form_with(panel_props=[deep_lists])

    # Form1 is level 1, so W63 is the 65th level.
    def deep_objects(s):
        for i in range(64):
            if i == 63:
                s.mark()
            s.begin("TTestWidget", "W%d" % i).end()
        s.raw([0] * 64)
    out["too-deep-objects.bin"] = form_with(children=deep_objects)

    out["null-value.bin"] = form_with(root_props=[lambda s: s.prop("Caption").mark().raw([NULL])])

    out["collection-item-without-list.bin"] = form_with(
        root_props=[lambda s: s.prop("Items").raw([COLLECTION]).int(1).mark().string("x")])

    # Only the root can show an empty class name: where a child would start,
    # a zero byte ends the child list instead.
    out["empty-class-name.bin"] = Stream().mark().begin("", "Form1").end().end()

    s = form_with(root_class="TTestRoot")
    s.marks["fault"] = 4
    out["wrong-root-class.bin"] = s

    out["unknown-class.bin"] = form_with(children=lambda s: s.mark().begin("TNoSuch", "Panel1").end().end())

    out["not-a-component.bin"] = form_with(children=lambda s: s.mark().begin("TTestFont", "Font1").end().end())

    # Memo1 sits inside Panel1, so both exist when the typo is found.
    def memo_with_typo(s):
        s.begin("TTestWidget", "Panel1").end()
        s.begin("TTestWidget", "Memo1").prop("Caption").string("ok")
        s.mark().prop("Lenes.Strings").raw([LIST]).string("a").end()
        s.end().end()
        s.end()
    out["unknown-property.bin"] = form_with(children=memo_with_typo)

    out["unknown-sub-property.bin"] = form_with(panel_props=[lambda s: s.mark().prop("Font.Nme").string("x")])

    out["not-an-object-property.bin"] = form_with(panel_props=[lambda s: s.mark().prop("Caption.Text").string("x")])

    out["wrong-value-kind.bin"] = form_with(panel_props=[lambda s: s.prop("Count").mark().string("abc")])

    out["int-out-of-range.bin"] = form_with(panel_props=[lambda s: s.prop("Count").mark().int(5000000000)])

    out["unknown-enum-value.bin"] = form_with(panel_props=[lambda s: s.prop("Align").mark().ident("alMiddle")])

    out["unknown-set-element.bin"] = form_with(
        panel_props=[lambda s: s.prop("Anchors").mark().set("akLeft", "akCenter")])

    out["unknown-method.bin"] = form_with(panel_props=[lambda s: s.prop("OnClick").mark().ident("Foo")])

    out["event-not-ident.bin"] = form_with(panel_props=[lambda s: s.prop("OnClick").mark().string("Button1Click")])

    out["field-class-mismatch.bin"] = form_with(children=lambda s: s.mark().begin("TTestWidget", "Button1").end().end())

    def twice(s):
        s.begin("TTestWidget", "Panel1").end().end()
        s.mark().begin("TTestWidget", "panel1").end().end()
    out["duplicate-name.bin"] = form_with(children=twice)

    out["invalid-name.bin"] = form_with(children=lambda s: s.mark().begin("TTestWidget", "1Panel").end().end())

    # An order that is itself a collection: the fault is its tag, reported
    # before anything nested inside it is read.
    out["collection-order-not-integer.bin"] = form_with(
        root_props=[lambda s: s.prop("Items").raw([COLLECTION]).mark().raw([COLLECTION] * 200)])

    return out


# ---- output -----------------------------------------------------------------------
def fixtures():
    """Every fixture as {path under tests/data: Stream}."""
    out = {
        "forms/form.bin": form(),
        "forms/all-tags.bin": all_tags(),
        "forms/component-tree.bin": component_tree(),
    }
    for name, stream in bad_streams().items():
        out["bad/" + name] = stream
    return out


def check(made):
    """The checked-in fixtures that differ from `made`, and the stray ones."""
    faults = []
    for rel, stream in sorted(made.items()):
        path = os.path.join(HERE, rel)
        try:
            with open(path, "rb") as f:
                if f.read() != bytes(stream.data):
                    faults.append("%s differs from what the script makes" % rel)
        except FileNotFoundError:
            faults.append("%s is missing" % rel)
    for name in sorted(os.listdir(os.path.join(HERE, "bad"))):
        if name.endswith(".bin") and "bad/" + name not in made:
            faults.append("bad/%s is not made by the script: its fault offset is unknown" % name)
    return faults


def header(made):
    lines = [
        "// Made by tests/data/make_form_fixtures.py at build time: do not edit.",
        "// The byte offset of the fault in each stream under tests/data/bad/.",
        "#pragma once",
        "",
        "struct FixtureFault {",
        "    const char* file;",
        "    int offset;",
        "};",
        "",
        "inline constexpr FixtureFault kFixtureFaults[] = {",
    ]
    for rel, stream in sorted(made.items()):
        if rel.startswith("bad/"):
            lines.append('    {"%s", %d},' % (rel[len("bad/"):], stream.marks["fault"]))
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description="Makes the binary form fixtures under tests/data.")
    mode = parser.add_mutually_exclusive_group()
    mode.add_argument("--check", action="store_true",
                      help="compare the checked-in fixtures with what this script makes")
    mode.add_argument("--header", metavar="FILE", help="write the fault offsets as a C++ header")
    args = parser.parse_args()
    made = fixtures()

    if args.check:
        faults = check(made)
        for fault in faults:
            print("make_form_fixtures: " + fault, file=sys.stderr)
        if faults:
            print("make_form_fixtures: run tests/data/make_form_fixtures.py and commit the result",
                  file=sys.stderr)
            return 1
        print("make_form_fixtures: all %d fixtures match" % len(made))
        return 0

    if args.header:
        text = header(made)
        # Rewritten only when it changes, so the tests rebuild only then.
        try:
            with open(args.header) as f:
                if f.read() == text:
                    return 0
        except FileNotFoundError:
            pass
        with open(args.header, "w") as f:
            f.write(text)
        return 0

    for rel, stream in made.items():
        write(rel, stream)
    for rel, stream in sorted(made.items()):
        if rel.startswith("bad/"):
            print("%-36s fault at byte %d" % (rel[len("bad/"):], stream.marks["fault"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())

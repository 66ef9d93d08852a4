#!/usr/bin/env python3
"""Builds the hand-made project archives used by the note tests, independently of the
program's own writer: every member is laid out here byte by byte with struct and zipped with
Python's zipfile.

  handmade.kvp        two notes of 320 x 180: note 1 with a red free-pen stroke and a blue
                      line, note 2 (a different paper) with a green filled rectangle.
  hostile_names.kvp   the same members under names with folders, ".." and absolute paths.

Run from anywhere: python3 make_project_fixtures.py  (writes beside this script)
"""
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 320, 180
NOTE1 = "d_20110305070809045.bmp"
NOTE2 = "20110305070810123.bmp"


def short_string(text, capacity=255):
    raw = text.encode("utf-8")[:capacity]
    return bytes([len(raw)]) + raw + b"\0" * (capacity - len(raw))


def obj_record(kind, oid, note, name, *, shape=0, start=(0, 0), end=(0, 0), bounds=(0, 0, 0, 0),
               color=0xFFFFFF, width=-1, transparent=0):
    x, y, w, h = bounds
    corners = (x, y, x + w, y, x + w, y + h, x, y + h)
    rec = b"".join([
        struct.pack("<BBB", kind, 0, 0),
        struct.pack("<i", -1),                 # RefId
        struct.pack("<i", oid),                # Id
        struct.pack("<d", 0.0),                # Time
        struct.pack("<I", 0xFFFFFF),           # NoteColor
        struct.pack("<iii", note, W, H),       # NoteNo, PageWidth, PageHeight
        struct.pack("<BB", shape, 0),          # ShapeClass, TabletStroke
        struct.pack("<8i", *start, *end, *start, *end),  # OrgStart OrgEnd CurStart CurEnd
        struct.pack("<4i", *start, *end),      # BaseStart BaseEnd
        struct.pack("<4f", x, y, w, h),        # OrgBounds
        struct.pack("<4f", x, y, w, h),        # Bounds
        struct.pack("<8f", *corners),          # OrgCorners
        struct.pack("<8f", *corners),          # Corners
        struct.pack("<I", color),
        struct.pack("<i", width),
        struct.pack("<B", transparent),
        struct.pack("<ff", 0.0, 0.0),          # PrevAngle, Angle
        short_string(""),                      # FileName
        struct.pack("<B", 0),                  # Deleted
        struct.pack("<f", 1.0),                # Zoom
        struct.pack("<ii", 0, 0),              # ScrollY, ScrollX
        short_string(name),                    # NoteName
    ])
    assert len(rec) == 723, len(rec)
    return rec


def pts_record(obj_id, step, pt):
    rec = b"".join([
        struct.pack("<i", obj_id),
        struct.pack("<d", 0.0),
        struct.pack("<B", step),
        b"\0" * 10,                            # PressWidth 0.0 as 80-bit extended
        struct.pack("<f", 0.0),
        struct.pack("<6i", *pt, *pt, *pt),     # OrgPt CurPt BasePt
    ])
    assert len(rec) == 51
    return rec


def bmp(width, height, rgb):
    row = bytes([rgb[2], rgb[1], rgb[0]]) * width
    pad = (4 - len(row) % 4) % 4
    pixels = (row + b"\0" * pad) * height
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    dib = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + dib + pixels


def kvp_dat(note_count):
    rec = bytearray(1360)
    struct.pack_into("<d", rec, 520, 40607.25)   # creation: 2011-03-05 06:00
    struct.pack_into("<d", rec, 528, 40607.5)    # saved:    2011-03-05 12:00
    rec[804:815] = short_string("4.0.0.1", 10)
    struct.pack_into("<i", rec, 828, note_count)
    struct.pack_into("<ii", rec, 1088, 9, 255)
    struct.pack_into("<i", rec, 1352, 255)
    return bytes(rec)


def members():
    objs = [
        obj_record(0, 0, 1, NOTE1),
        obj_record(22, 1, 1, NOTE1),
        # Red free-pen stroke along y = 60 from x = 40 to 280, width 5.
        obj_record(2, 2, 1, NOTE1, shape=1, start=(40, 60), end=(280, 60), bounds=(40, 60, 240, 0),
                   color=0x0000FF, width=5),
        # Blue line along y = 120.
        obj_record(4, 3, 1, NOTE1, shape=3, start=(40, 120), end=(280, 120), bounds=(40, 120, 240, 0),
                   color=0xFF0000, width=5),
        obj_record(0, 4, 2, NOTE2),
        obj_record(22, 5, 2, NOTE2),
        # Green filled rectangle on note 2.
        obj_record(6, 6, 2, NOTE2, shape=3, start=(100, 50), end=(220, 130), bounds=(100, 50, 120, 80),
                   color=0x00FF00, width=3),
    ]
    xs = list(range(40, 281, 20))
    pts = [pts_record(2, 1 if i == 0 else (3 if i == len(xs) - 1 else 2), (x, 60)) for i, x in enumerate(xs)]
    return {
        "MainEvt.evt": b"".join(objs),
        "Pts.evt": b"".join(pts),
        "RecHeader.evt": b"",
        "RecDetail.evt": b"",
        "RecPts.evt": b"",
        "KVP.dat": kvp_dat(2),
        "Notes.inx": (NOTE1 + "\r\n" + NOTE2 + "\r\n").encode(),
        NOTE1: bmp(W, H, (255, 255, 255)),
        NOTE2: bmp(W, H, (255, 255, 224)),
    }


def write(path, named):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in named:
            z.writestr(zipfile.ZipInfo(name, date_time=(2011, 3, 5, 12, 0, 0)), data,
                       compress_type=zipfile.ZIP_DEFLATED)


def main():
    m = members()
    write(os.path.join(HERE, "handmade.kvp"), m.items())
    hostile = {
        "MainEvt.evt": "../MainEvt.evt",
        "Pts.evt": "/tmp/chalkon-abs/Pts.evt",
        "KVP.dat": "dir/KVP.dat",
        "Notes.inx": "..\\..\\Notes.inx",
        NOTE1: "deep/er/" + NOTE1,
    }
    named = [(hostile.get(k, k), v) for k, v in m.items()]
    named.append(("../../escaped.txt", b"must stay inside the work area"))
    named.append(("folder/", b""))
    write(os.path.join(HERE, "hostile_names.kvp"), named)


if __name__ == "__main__":
    main()

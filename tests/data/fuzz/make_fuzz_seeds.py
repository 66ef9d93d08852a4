#!/usr/bin/env python3
"""Builds the starting corpus of each fuzz target in fuzz/ into the folder of the same name
beside this script, from real inputs: the hand-made projects of tests/data (and their members), the
language files of resources/Language, a settings file, copy-data messages as the senders
encode them, update descriptions, and the recording profiles of resources/.

Inputs that once found a fault are added to the folders by hand (named crash-<what>) and are
never regenerated: this script only writes the files whose names begin with "seed-".

Run from anywhere: python3 make_fuzz_seeds.py
"""
import os
import shutil
import struct
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.dirname(HERE)
ROOT = os.path.dirname(os.path.dirname(DATA))
LANG = os.path.join(ROOT, "resources", "Language")


def out(target, name, data):
    folder = os.path.join(HERE, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def members(path):
    with zipfile.ZipFile(path) as z:
        return {i.filename: z.read(i) for i in z.infolist()}


def tiny_png(w, h, rgb):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + bytes(rgb) * w for _ in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def zip_bytes(items, method):
    import io
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, data in items:
            z.writestr(zipfile.ZipInfo(name, (2011, 3, 5, 7, 8, 9)), data, compress_type=method)
    return buf.getvalue()


def main():
    hand = members(os.path.join(DATA, "handmade.kvp"))
    main_evt, pts, kvp, inx = hand["MainEvt.evt"], hand["Pts.evt"], hand["KVP.dat"], hand["Notes.inx"]
    pictures = [n for n in hand if n.endswith(".bmp")]

    # archive: the projects as they are, and small ones (tiny pictures) stored and deflated,
    # which a fuzzer can change without breaking every checksum.
    for name in ("handmade.kvp", "hostile_names.kvp"):
        with open(os.path.join(DATA, name), "rb") as f:
            out("archive", name, f.read())
    small = [(n, hand[n]) for n in ("MainEvt.evt", "Pts.evt", "RecHeader.evt", "RecDetail.evt",
                                     "RecPts.evt", "KVP.dat", "Notes.inx")]
    small += [(n, tiny_png(16, 9, (255, 255, 255 - 40 * i))) for i, n in enumerate(pictures)]
    out("archive", "small-stored.kvp", zip_bytes(small, zipfile.ZIP_STORED))
    out("archive", "small-deflated.kvp", zip_bytes(small, zipfile.ZIP_DEFLATED))
    out("archive", "one-note.kvp", zip_bytes(
        [("MainEvt.evt", main_evt[:723 * 2]), ("Pts.evt", b""), ("KVP.dat", kvp),
         ("Notes.inx", pictures[0].encode() + b"\r\n"), (pictures[0], tiny_png(8, 8, (0, 0, 0)))],
        zipfile.ZIP_STORED))

    # drawing: 4-byte length of MainEvt.evt, MainEvt.evt, Pts.evt.
    out("drawing", "handmade", struct.pack("<I", len(main_evt)) + main_evt + pts)
    out("drawing", "objects-only", struct.pack("<I", len(main_evt)) + main_evt)
    out("drawing", "partial-records", struct.pack("<I", 723 + 100) + main_evt[:823] + pts[:51 + 20])

    # recstreams: one byte choosing the record size (0 RecHeader 17, 1 RecDetail 729,
    # 2 RecPts 56, 3 MainEvt 723, 4 Pts 51), then the file.
    out("recstreams", "recheader", b"\0" + bytes(range(17)) * 3)
    out("recstreams", "recdetail", b"\1" + main_evt[:723] + b"\0" * 6 + b"\x07")
    out("recstreams", "recpts", b"\2" + (pts[:51] + b"\0" * 5) * 2 + b"\x01\x02")
    out("recstreams", "mainevt", b"\3" + main_evt)
    out("recstreams", "pts", b"\4" + pts)

    # notesindex
    out("notesindex", "handmade", inx)
    out("notesindex", "lf-and-blank", inx.replace(b"\r\n", b"\n") + b"\n\n  \nextra.bmp")
    out("notesindex", "shift-jis", "d_ノート1.bmp\r\n".encode("shift_jis") + "メモ.bmp\r\n".encode("cp932"))
    out("notesindex", "hostile", b"../../escape.bmp\r\n/abs/x.bmp\r\nC:\\win\\y.bmp\r\n..\r\n")

    # projectheader
    out("projectheader", "handmade", kvp)
    out("projectheader", "short", kvp[:830])
    latin = bytearray(kvp)
    latin[832:832 + 10] = bytes([9]) + "logo\xe9.png".encode("cp1252")
    out("projectheader", "cp1252-names", bytes(latin))

    # ini and language: the language files, and a settings file as the program writes it.
    config = ("[Position]\r\nFloatingX=100\r\nFloatingY=-20\r\nUseDual=0\r\n[Gallery]\r\nUser=a|b\r\n"
              "[Folder]\r\nDocFolder=/home/u/Documents\r\nSaveNote=1\r\n[Record]\r\nFolder=/tmp\r\n"
              "Nameing=0\r\nName=Lecture\r\nContentsType=1\r\nVideoPos=3\r\n[Note]\r\nColor=2\r\n"
              "LogoFile=\r\nLogoPos=1\r\nLogoTrans=50\r\nBGFile=\r\nBGTrans=0\r\n[Pen]\r\nColor=255\r\n"
              "Width=3\r\n[Option]\r\nEraser=1\r\nRecord=0\r\nToolPos=2\r\n; comment\r\n# other\r\n")
    out("ini", "config.ini", b"\xef\xbb\xbf" + config.encode())
    out("ini", "odd.ini", b"  [ Pen ]  \nwidth = 99999999999\n=empty\nnoequals\n[Pen]\nWIDTH=-7\n[]\nk=v=w\r")
    for name in ("French.lng", "Japanese.lng"):
        shutil.copy(os.path.join(LANG, name), os.path.join(HERE, "ini", "seed-" + name))
    for name in ("English.lng", "Japanese.lng", "Korean.lng", "Chinese_Sim.lng"):
        os.makedirs(os.path.join(HERE, "language"), exist_ok=True)
        shutil.copy(os.path.join(LANG, name), os.path.join(HERE, "language", "seed-" + name))

    # copydata: code, then the 257-byte path buffer, as EncodeCopyDataMessage writes them.
    def message(code, path):
        raw = path.encode("utf-8")[:256]
        return struct.pack("<I", code) + raw + b"\0" * (257 - len(raw))
    out("copydata", "open-file", message(1, "/home/u/Documents/Lecture 1.kvp"))
    out("copydata", "page-file", message(2, "/tmp/chalkon-u/page0001.tif"))
    out("copydata", "print-job", message(3, "/tmp/ノート/job.tif"))
    out("copydata", "full-buffer", message(1, "é" * 200))
    out("copydata", "short", b"\x01\x00")

    # profile: the recording profiles we ship, one as UTF-16 with a byte-order mark (as
    # profile editors save them), one that names its frame only in the bitmap header.
    video = os.path.join(ROOT, "resources", "Video Profiles")
    audio = os.path.join(ROOT, "resources", "Audio Profiles")
    with open(os.path.join(video, "640x480 25fps.prx"), encoding="utf-8") as f:
        prx = f.read()
    out("profile", "video.prx", prx.encode("utf-8"))
    with open(os.path.join(audio, "Voice 32 kbps.prx"), "rb") as f:
        out("profile", "audio.prx", f.read())
    out("profile", "utf16.prx", b"\xff\xfe" + prx.replace("640", "1280").encode("utf-16-le"))
    out("profile", "bitmap-only.prx",
        prx.replace('<rcsource left="0" top="0" right="640" bottom="480"/>', "")
        .replace('biheight="480"', 'biheight="-480"').encode("utf-8"))

    # updatedesc: an update description as the maker publishes it, one with every tolerated
    # oddity (byte order mark, CR LF, comment, upper-case keys, unknown key, encoded "/" in the
    # package name), and a captive portal's page.
    out("updatedesc", "good.txt", b"version=4.1.0\npackage=https://chalkon.org/releases/chalkon_4.1.0_amd64.deb\n"
        b"sha256=" + b"a" * 64 + b"\nnotes=Smoother pens.\n")
    out("updatedesc", "odd.txt", b"\xef\xbb\xbf# comment\r\nVERSION = 4.2\r\npackage=https://h.example/dl/..%2F..%2Fx.deb\r\n"
        b"channel=beta\r\nsha256=" + b"F" * 64 + b"\r\n")
    out("updatedesc", "portal.txt", b"<html><body>Please log in</body></html>\n")
    out("updatedesc", "sized.txt", b"version=4.1.0\npackage=https://chalkon.org/releases/chalkon_4.1.0_amd64.deb\n"
        b"sha256=" + b"a" * 64 + b"\nsize=48213504\n")
    out("updatedesc", "bad-size.txt", b"version=4.1.0\npackage=https://h.example/x.deb\nsha256=" + b"a" * 64 +
        b"\nsize=99999999999999999999\nsize=-1\n")

    # archive: a lecture whose sound member is 64 MB of deflated zeros (some 64 KB in the file).
    bomb = [(n, d) for n, d in small] + [("$Audio.wma", b"\0" * (64 << 20))]
    bomb_bytes = zip_bytes(bomb, zipfile.ZIP_DEFLATED)
    out("archive", "media-bomb.kvt", bomb_bytes)
    out("replay", "media-bomb.kvt", bomb_bytes)

    # tiffpages: page files as the printer writes them, and pages that claim sizes no note can
    # have (their pixels are never there: a page too large is never decoded).
    def red(w, h):
        return bytes([255, 0, 0]) * (w * h)
    out("tiffpages", "two-pages.tif", tiff([(40, 30, red(40, 30)), (30, 40, red(30, 40))]))
    out("tiffpages", "tall-middle.tif", tiff([(40, 30, red(40, 30)), (600, 100000, red(2, 2)), (30, 40, red(30, 40))]))
    out("tiffpages", "wide-strip.tif", tiff([(60000000, 1, red(2, 2))]))
    out("tiffpages", "tall-strip.tif", tiff([(1, 60000000, red(2, 2)), (20, 20, red(20, 20))]))
    out("tiffpages", "huge-first.tif", tiff([(9000, 9000, red(2, 2)), (20, 20, red(20, 20))]))
    out("tiffpages", "largest-note.tif", tiff([(1280, 16384, red(2, 2)), (1280, 16385, red(2, 2))]))

    # mediamember: lecture media as the recorder and the export write them (made with the
    # ffmpeg program when it is there), one whose header claims a million seconds, and members
    # that name other files (playlists, a file list, a session description).
    media(out)
    out("mediamember", "hls.m3u8", b"#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:3.0,\nsecret.mp3\n#EXT-X-ENDLIST\n")
    out("mediamember", "hls-url.m3u8", b"#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:3.0,\nfile:///etc/passwd\n"
        b"#EXT-X-ENDLIST\n")
    out("mediamember", "concat.txt", b"ffconcat version 1.0\nfile 'secret.mp3'\n")
    out("mediamember", "session.sdp", b"v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nt=0 0\n"
        b"m=audio 5004 RTP/AVP 0\n")


def tiff(pages):
    """A baseline TIFF: uncompressed 8-bit RGB, one strip a page; each page (width, height,
    pixels) declares its size whatever pixels it holds."""
    data = bytearray(b"II*\0\0\0\0\0")
    pointer = 4
    for width, height, pixels in pages:
        strip = len(data)
        data += pixels
        if len(data) % 2:
            data += b"\0"
        bps = len(data)
        data += struct.pack("<HHH", 8, 8, 8)
        entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, 3, bps), (259, 3, 1, 1), (262, 3, 1, 2),
                   (273, 4, 1, strip), (277, 3, 1, 3), (278, 4, 1, height), (279, 4, 1, len(pixels))]
        ifd = len(data)
        struct.pack_into("<I", data, pointer, ifd)
        data += struct.pack("<H", len(entries))
        for tag, kind, count, value in entries:
            data += struct.pack("<HHII", tag, kind, count, value) if kind == 4 or count > 1 else \
                struct.pack("<HHIHH", tag, kind, count, value, 0)
        pointer = len(data)
        data += b"\0\0\0\0"
    return bytes(data)


def media(out):
    import subprocess
    import tempfile
    ffmpeg = shutil.which("ffmpeg")
    if not ffmpeg:
        print("ffmpeg is missing: the media seeds are left as they are")
        return
    with tempfile.TemporaryDirectory() as tmp:
        def make(name, args):
            path = os.path.join(tmp, name)
            subprocess.run([ffmpeg, "-v", "error", "-y"] + args + [path], check=True)
            with open(path, "rb") as f:
                return f.read()
        sine = ["-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=22050"]
        picture = ["-f", "lavfi", "-i", "testsrc=size=64x48:rate=5:duration=1"]
        wma = make("a.wma", sine + ["-c:a", "wmav2", "-b:a", "32k", "-f", "asf"])
        out("mediamember", "audio.wma", wma)
        out("mediamember", "video.wmv", make("v.wmv", picture + sine + ["-c:v", "wmv2", "-c:a", "wmav2", "-b:a", "32k",
                                                                         "-f", "asf"]))
        out("mediamember", "export.mp4", make("e.mp4", picture + sine + ["-c:v", "libx264", "-c:a", "aac"]))
        out("mediamember", "export.webm", make("e.webm", picture + sine + ["-c:v", "libvpx-vp9", "-c:a", "libopus"]))
        # The file properties' play and send durations (100 ns units) claim a million seconds.
        lying = bytearray(wma)
        at = lying.find(bytes.fromhex("a1dcab8c47a9cf118ee400c00c205365"))
        if at >= 0:
            for field in (64, 72):
                struct.pack_into("<Q", lying, at + field, 10 ** 13)
        out("mediamember", "lying-length.wma", bytes(lying))


if __name__ == "__main__":
    main()

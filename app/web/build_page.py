#!/usr/bin/python3
"""The web build's steps around the link (run by CMake with Debian's python3, which has fontTools).

  build_page.py fonts OUT_DIR REGULAR BOLD SOURCE_DIR...
      Cuts both faces down to the characters the game can draw: printable ASCII and Latin-1, the
      common punctuation, and every other character in the text of SOURCE_DIR (content and code).
  build_page.py finish SITE PAGE_DIR
      Next to the linked holdfire.js/.wasm/.data in SITE: the page, the icons (from PAGE_DIR/icon.svg),
      the manifest with the install screenshots (PAGE_DIR/screenshot-wide.png and -narrow.png, the
      game's own pictures that `make web-shots` takes), the service worker and version.json, all
      stamped with one build hash, then a .gz and a .br of every file worth compressing.
"""
import hashlib
import json
import os
import shutil
import struct
import subprocess
import sys

TEXT_SUFFIXES = ('.json', '.cpp', '.h', '.md', '.html', '.txt')
# Always present, whatever the sources say: what a player's name, a number or a message may use.
BASE_RANGES = [(0x20, 0x7E), (0xA0, 0xFF), (0x2010, 0x2027), (0x2030, 0x203A), (0x20AC, 0x20AC),
               (0x2190, 0x2193), (0x2212, 0x2212), (0xFFFD, 0xFFFD)]

# Files the page is made of, in the order the service worker stores them. holdfire.js, .wasm and
# .data come from the link; the rest are written here.
ICON_SIZES = (192, 512)
PAGE_FILES = ['index.html', 'holdfire.js', 'holdfire.wasm', 'holdfire.data', 'manifest.webmanifest',
              'icon.svg'] + ['icon-%d.png' % s for s in ICON_SIZES] + ['icon-maskable-512.png']
COMPRESSED_SUFFIXES = ('.html', '.js', '.wasm', '.data', '.webmanifest', '.svg')
# The install screenshots: one for wide screens, one for phones. The browser fetches them only when it
# shows its install question, so they stay out of the offline copy (and out of a first visit).
SCREENSHOTS = (('screenshot-wide.png', 'wide', 'A stage: the monster, its hit points and the gun'),
               ('screenshot-narrow.png', 'narrow', 'The zoomed scope on a phone held upright'))
STAMP = '@HF_BUILD@'


def used_characters(dirs):
    chars = set()
    for lo, hi in BASE_RANGES:
        chars.update(range(lo, hi + 1))
    for top in dirs:
        for root, _, files in os.walk(top):
            for name in files:
                if not name.endswith(TEXT_SUFFIXES):
                    continue
                with open(os.path.join(root, name), encoding='utf-8', errors='ignore') as f:
                    chars.update(ord(c) for c in f.read() if ord(c) > 0x7E)
    return sorted(chars)


def fonts(out_dir, regular, bold, dirs):
    from fontTools import subset
    os.makedirs(out_dir, exist_ok=True)
    unicodes = used_characters(dirs)
    for src in (regular, bold):
        options = subset.Options()
        options.layout_features = ['kern']  # the text layout reads kerning, nothing else
        options.hinting = False              # glyphs are rasterised unhinted
        options.name_IDs = [1, 2, 4, 6]
        options.notdef_outline = True
        options.drop_tables = options.drop_tables + ['FFTM']
        font = subset.load_font(src, options)
        sub = subset.Subsetter(options)
        sub.populate(unicodes=unicodes)
        sub.subset(font)
        subset.save_font(font, os.path.join(out_dir, os.path.basename(src)), options)


def sha(path):
    h = hashlib.sha256()
    with open(path, 'rb') as f:
        for block in iter(lambda: f.read(1 << 20), b''):
            h.update(block)
    return h.hexdigest()


def icons(site, svg):
    shutil.copyfile(svg, os.path.join(site, 'icon.svg'))
    for size in ICON_SIZES:
        subprocess.run(['rsvg-convert', '-w', str(size), '-h', str(size), '-o',
                        os.path.join(site, 'icon-%d.png' % size), svg], check=True)
    # Maskable: the launcher may crop to a circle, so the picture sits inside the middle 80 %
    # on the background colour.
    subprocess.run(['rsvg-convert', '-w', '410', '-h', '410', '-o', os.path.join(site, 'icon-inner.png'), svg],
                   check=True)
    inner = os.path.join(site, 'icon-inner.png')
    # rsvg-convert cannot pad, so a small SVG wraps the picture at the safe zone.
    wrapper = os.path.join(site, 'icon-maskable.svg')
    with open(wrapper, 'w') as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                'width="512" height="512"><rect width="512" height="512" fill="#14171d"/>'
                '<image x="51" y="51" width="410" height="410" xlink:href="icon-inner.png"/></svg>')
    subprocess.run(['rsvg-convert', '-w', '512', '-h', '512', '-o', os.path.join(site, 'icon-maskable-512.png'), wrapper],
                   check=True, cwd=site)
    os.remove(inner)
    os.remove(wrapper)


def png_size(path):
    """(width, height) from a PNG's header; an error naming the file for anything else."""
    with open(path, 'rb') as f:
        head = f.read(24)
    if len(head) < 24 or head[:8] != b'\x89PNG\r\n\x1a\n' or head[12:16] != b'IHDR':
        raise SystemExit('build_page.py: %s is not a PNG' % path)
    return struct.unpack('>II', head[16:24])


def screenshots(site, page_dir):
    out = []
    for name, form, label in SCREENSHOTS:
        src = os.path.join(page_dir, name)
        if not os.path.isfile(src):
            raise SystemExit('build_page.py: %s is missing (make web-shots takes it)' % src)
        w, h = png_size(src)
        if (form == 'wide') != (w > h):
            raise SystemExit('build_page.py: %s is %dx%d, not %s' % (src, w, h, form))
        shutil.copyfile(src, os.path.join(site, name))
        out.append({'src': name, 'sizes': '%dx%d' % (w, h), 'type': 'image/png', 'form_factor': form, 'label': label})
    return out


def manifest(site, shots):
    m = {
        'name': 'holdfire',
        'short_name': 'holdfire',
        'description': 'Hold to zoom the scope, drag to aim, lift to fire.',
        'id': './',
        'start_url': './?source=home',
        'scope': './',
        'display': 'fullscreen',
        'display_override': ['fullscreen', 'standalone'],
        # The game lays out at any shape, so the phone may be held either way.
        'orientation': 'any',
        'background_color': '#14171d',
        'theme_color': '#14171d',
        'categories': ['games'],
        'icons': [{'src': 'icon-%d.png' % s, 'sizes': '%dx%d' % (s, s), 'type': 'image/png', 'purpose': 'any'}
                  for s in ICON_SIZES] +
                 [{'src': 'icon-maskable-512.png', 'sizes': '512x512', 'type': 'image/png', 'purpose': 'maskable'},
                  {'src': 'icon.svg', 'sizes': 'any', 'type': 'image/svg+xml', 'purpose': 'any'}],
        'screenshots': shots,
    }
    with open(os.path.join(site, 'manifest.webmanifest'), 'w') as f:
        json.dump(m, f, indent=1)
        f.write('\n')


def compress(site):
    for name in sorted(os.listdir(site)):
        path = os.path.join(site, name)
        if not name.endswith(COMPRESSED_SUFFIXES) or not os.path.isfile(path):
            continue
        subprocess.run(['gzip', '-9', '-n', '-k', '-f', path], check=True)
        subprocess.run(['brotli', '-q', '11', '-k', '-f', path], check=True)


def finish(site, page_dir):
    site, page_dir = os.path.abspath(site), os.path.abspath(page_dir)
    for stale in os.listdir(site):
        if stale.endswith(('.gz', '.br')):
            os.remove(os.path.join(site, stale))
    icons(site, os.path.join(page_dir, 'icon.svg'))
    with open(os.path.join(page_dir, 'index.html'), encoding='utf-8') as f:
        page = f.read()
    # The build hash covers every file the page is made of (the page itself before its stamp).
    h = hashlib.sha256()
    h.update(page.encode())
    for name in PAGE_FILES:
        if name == 'index.html' or name == 'manifest.webmanifest':
            continue
        h.update(name.encode() + b'\0' + sha(os.path.join(site, name)).encode())
    build = h.hexdigest()[:16]
    manifest(site, screenshots(site, page_dir))
    with open(os.path.join(site, 'index.html'), 'w', encoding='utf-8') as f:
        f.write(page.replace(STAMP, build))
    digests = {name: sha(os.path.join(site, name)) for name in PAGE_FILES}
    with open(os.path.join(page_dir, 'sw.js'), encoding='utf-8') as f:
        worker = f.read()
    worker = worker.replace(STAMP, build).replace('@HF_FILES@', json.dumps(digests, indent=1))
    with open(os.path.join(site, 'sw.js'), 'w', encoding='utf-8') as f:
        f.write(worker)
    # HF_PAGE_COMPRESS=0 leaves the copies out (the browser test's quick second build).
    if os.environ.get('HF_PAGE_COMPRESS', '1') != '0':
        compress(site)
    # What the page asks the server for at every start, past its worker and every cache, to learn
    # whether a newer build is there (the build's id names its worker's cache).
    with open(os.path.join(site, 'version.json'), 'w') as f:
        json.dump({'build': build}, f)
        f.write('\n')
    with open(os.path.join(site, 'build.txt'), 'w') as f:
        f.write(build + '\n')


def main(argv):
    if len(argv) >= 5 and argv[1] == 'fonts':
        fonts(argv[2], argv[3], argv[4], argv[5:])
    elif len(argv) == 4 and argv[1] == 'finish':
        finish(argv[2], argv[3])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

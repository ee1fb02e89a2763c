"""Parses an HTML page of Latin-1 bytes with html5lib in strict mode.

Usage: strict_html.py PAGE. Exit 0 when the page parses without any error, 1 with the first
error and its position on stdout, 3 when html5lib is not installed.
"""
import sys

try:
    import html5lib
except ImportError:
    sys.exit(3)

parser = html5lib.HTMLParser(strict=True)
try:
    parser.parse(open(sys.argv[1], "rb").read().decode("iso-8859-1"))
except html5lib.html5parser.ParseError as error:
    position = parser.errors[-1][0] if parser.errors else "?"
    print("%s at %s" % (error, position))
    sys.exit(1)

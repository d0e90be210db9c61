#!/usr/bin/env python3
"""Builds the user guide PDFs from the Markdown source.

usage: make-guide.py SOURCE.md VERSION OUT.pdf:THEME.css [OUT.pdf:THEME.css ...]

Every PDF gets guide.css (page layout, type) and then its own theme sheet.
Images are looked up relative to the source; one that is missing is left out
with a warning, so the guide still builds before every picture exists.
"""

import html
import re
import sys
from pathlib import Path

import markdown
from weasyprint import CSS, HTML
from weasyprint.text.fonts import FontConfiguration

# A picture is a paragraph of its own: ![caption](path) and, on the next
# line, optionally {: .figure .small } for its classes.
FIGURE = re.compile(r"^!\[([^\]]*)\]\(([^)\s]+)\)[ \t]*(?:\n\{:([^}]*)\})?[ \t]*$", re.MULTILINE)


def figures(text, base):
    """Turns pictures into captioned figures; one that is missing is left out."""

    def figure(match):
        caption, path, attributes = match.group(1), match.group(2), match.group(3) or ""
        if not (base / path).is_file():
            print(f"make-guide: {path} is missing; left out of the guide", file=sys.stderr)
            return ""
        classes = " ".join(["figure"] + [a[1:] for a in attributes.split() if a.startswith(".") and a != ".figure"])
        return (f'<figure class="{html.escape(classes)}"><img src="{html.escape(path)}" alt="{html.escape(caption)}">'
                f"<figcaption>{html.escape(caption)}</figcaption></figure>")

    return FIGURE.sub(figure, text)


def to_html(source, version):
    text = figures(source.read_text(encoding="utf-8"), source.parent)
    converter = markdown.Markdown(
        extensions=["tables", "toc", "attr_list", "def_list", "fenced_code"],
        extension_configs={"toc": {"toc_depth": "1-2"}},
    )
    body = converter.convert(text)
    return f"""<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>K19 Varn User Guide</title>
<meta name="author" content="Corvane"></head>
<body>
<section class="cover">
  <p class="maker">CORVANE</p>
  <h1 class="product">K19 Varn</h1>
  <p class="subtitle">User Guide</p>
  <p class="version">Version {html.escape(version)}</p>
</section>
<nav class="contents"><h2>Contents</h2>{converter.toc}</nav>
<main>{body}</main>
</body></html>"""


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    source = Path(argv[1]).resolve()
    document = HTML(string=to_html(source, argv[2]), base_url=str(source.parent) + "/")
    # @font-face (the display font) only loads through a font configuration
    # shared by the sheets and the rendering.
    fonts = FontConfiguration()
    layout = CSS(filename=str(source.parent / "guide.css"), font_config=fonts)

    for target in argv[3:]:
        out, _, theme = target.rpartition(":")
        if not out or not theme:
            print(f"make-guide: expected OUT.pdf:THEME.css, got {target}", file=sys.stderr)
            return 2
        theme_sheet = CSS(filename=str(Path(theme).resolve()), font_config=fonts)
        document.write_pdf(out, stylesheets=[layout, theme_sheet], font_config=fonts)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

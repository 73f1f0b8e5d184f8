#!/usr/bin/python3
"""The page's files as they are, without a browser (page_e2e runs one):
nothing the service's CSP (default-src 'self') would block or that reaches
outside the origin, and one table of texts that both languages fill whole.

  page_check.py PAGE_DIR
"""

import pathlib
import re
import sys

failures = 0
checks = 0


def check(condition, text, detail=""):
    global failures, checks
    if condition:
        checks += 1
        print(f"ok: {text}")
    else:
        failures += 1
        print(f"FAIL: {text}{': ' + detail if detail else ''}",
              file=sys.stderr)


def main():
    page = pathlib.Path(sys.argv[1])
    files = {p.name: p.read_text(encoding="utf-8")
             for p in sorted(page.iterdir()) if p.is_file()}
    check("index.html" in files, "the page has its index.html")
    html = files.get("index.html", "")

    # What default-src 'self' refuses, and anything from elsewhere.
    rules = [
        (r"<script(?![^>]*\bsrc=)[^>]*>", "inline script"),
        (r"<style\b", "style element"),
        (r"\sstyle\s*=", "style attribute"),
        (r"\son[a-z]+\s*=", "event handler attribute"),
        (r"javascript:", "javascript: URL"),
        (r"(?:src|href|action)\s*=\s*[\"'](?:[a-z]+:|//)",
         "resource from elsewhere"),
        (r"@import|url\(\s*[\"']?(?:[a-z]+:|//)", "CSS from elsewhere"),
    ]
    for pattern, what in rules:
        found = [m.group(0) for m in re.finditer(pattern, html, re.I)]
        check(not found, f"index.html: no {what}", ", ".join(found))
    for name, text in files.items():
        if not name.endswith(".js"):
            continue
        bad = re.findall(
            r"\beval\s*\(|\bnew\s+Function\b|\bsetTimeout\s*\(\s*[\"'`]|"
            r"\.innerHTML\b|\.outerHTML\b|document\.write|\.style\.|"
            r"setAttribute\(\s*[\"']style|https?://", text)
        check(not bad, f"{name}: no eval, markup from strings, inline "
              "style or outside address", ", ".join(bad))
    for name in re.findall(r"(?:src|href)=\"([^\"]+)\"", html):
        check(name in files, f"index.html's {name} is a file of the page")

    # The texts: one table, every key in each language, every key used.
    texts = files.get("texts.js", "")
    tables = dict(re.findall(r"\n  (\w+): \{\n(.*?)\n  \},", texts, re.S))
    keys = {lang: re.findall(r"^    (\w+):", body, re.M)
            for lang, body in tables.items()}
    check(set(keys) == {"en", "zh"}, "texts.js: an English and a Chinese "
          "table", ", ".join(keys))
    if "en" in keys and "zh" in keys:
        check(set(keys["en"]) == set(keys["zh"]),
              "both tables have the same keys",
              f"only English: {sorted(set(keys['en']) - set(keys['zh']))}, "
              f"only Chinese: {sorted(set(keys['zh']) - set(keys['en']))}")
        fields = {lang: {k: sorted(re.findall(r"\{(\w+)\}", v)) for k, v in
                         re.findall(r"^    (\w+): \"(.*)\",$",
                                    tables[lang], re.M)}
                  for lang in ("en", "zh")}
        differ = [k for k in fields["en"]
                  if fields["en"][k] != fields["zh"].get(k)]
        check(not differ, "each text has the same {fields} in both",
              ", ".join(differ))
        script = files.get("app.js", "")
        used = set(re.findall(r"\bt\(\s*\"(\w+)\"", script))
        used |= set(re.findall(r"\bkey: \"(\w+)\"", script))
        used |= set(re.findall(r"setResult\([^,]+, \"(\w+)\"", script))
        used |= set(re.findall(r"data-t(?:-aria)?=\"(\w+)\"", html))
        missing = sorted(used - set(keys["en"]))
        check(not missing, "every text the page uses is in the tables",
              ", ".join(missing))
        # Chinese text should not be left in English by mistake.
        untranslated = [k for k, v in re.findall(r"^    (\w+): \"(.*)\",$",
                                                 tables["zh"], re.M)
                        if re.search(r"[A-Za-z]{4,}", re.sub(
                            r"\{\w+\}|qitong-wold token add|English", "", v))
                        and k not in ("lang_tag",)]
        check(not untranslated, "every Chinese text is Chinese",
              ", ".join(untranslated))

    print(f"page_check: {checks} passed, {failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

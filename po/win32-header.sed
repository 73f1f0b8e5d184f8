# The header of the catalogue qitong-wol.exe carries: what its reader
# reads (the plural forms) and the charset, nothing else.
1,/^$/{
  /^"(Content-Type|Plural-Forms):/b
  /^"[A-Za-z-]+: /d
}

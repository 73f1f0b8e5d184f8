# What zsh's completion offers at the end of a command line, one match a
# line, as an interactive zsh computes it on Tab: a zsh started on a
# pseudo-terminal (zpty) with FPATH_DIR first in its fpath, its compadd
# wrapped to print each match it adds.
# Usage: zsh -f zsh_complete.zsh FPATH_DIR WORDS
zmodload zsh/zpty
zpty shell zsh -f -i
zpty -w shell "PS1='' RPS1=''; LISTMAX=100000; fpath=(${(q)1} \$fpath)"
zpty -w shell 'autoload -U compinit; compinit -u -D'
# (Calls that only fill an array, -O, -A or -D, add no match.)
zpty -w shell 'compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a added; builtin compadd -A added "$@"
  local match; for match in $added; do print -r -- "<match>${match}" >/dev/tty; done
}'
zpty -w shell 'bindkey "^I" complete-word'
# Past the set-up's echo, to its output.
zpty -w shell "print -r -- '<'ready'>'"
zpty -r shell line '*<ready>*'
zpty -w -n shell "$2"$'\t'
# Ctrl-U drops the line; the marker's own echo has the quotes in it.
zpty -w shell $'\C-u'"print -r -- '<'done'>'"
while zpty -r shell line; do
  [[ ${line} == *'<done>'* ]] && break
  [[ ${line} == *'<match>'* ]] && print -r -- "${${line#*<match>}%%$'\r'*}"
done
zpty -d shell

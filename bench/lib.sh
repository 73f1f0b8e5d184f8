# What the benchmark scripts share. Sourced after `set -euo pipefail`:
#   source bench/lib.sh          (from the tree's top, as the scripts cd there)
#
#   bench_median                 the median of the numbers on stdin, one a
#       line: the middle value, or the mean of the two middle values for an
#       even count; nothing for none. Integers stay integers when the count
#       is odd or the two middle values are equal; otherwise it may end in
#       .5 (bench_round makes it whole).
#   bench_round                  the number on stdin rounded to a whole one
#   bench_times_table            from lines "NAME<tab>MS" on stdin (one a
#       run, as cli_send/timed_runs.cc prints them), a Markdown table: per
#       NAME in order, the median, the minimum and the median's ratio to the
#       first NAME's
#
# Timed rounds of whole commands and their table, for the benchmarks that
# compare what qitong-wol and its peers found (status/status_fping.sh,
# scan/scan.sh), with ${work} a scratch folder:
#   bench_run KEY NAME PARSER COMMAND...   one run, cut at 300 s: its wall ms
#       and max RSS kept under KEY, PARSER (a function given the output
#       file) says what it found, one item a line
#   bench_table KEY WANT_FILE              per NAME: median ms, ratio to the
#       fastest, median max RSS, items found in the last round, and whether
#       they are WANT_FILE's (and a note when rounds found different items)
# Before each run BENCH_BEFORE (a command, default none) is run, e.g. to
# flush the neighbour table. A run exiting over BENCH_MAX_STATUS (default
# 1: "some down" is not a failure) ends the benchmark.
# shellcheck shell=bash disable=SC2154

# %.15g: whole numbers print without a point, large ones without an exponent.
bench_median() {
  LC_ALL=C sort -g | LC_ALL=C awk '{v[NR] = $1}
    END {
      if (NR == 0) exit
      m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
      printf "%.15g\n", m
    }'
}

bench_round() { LC_ALL=C awk '{printf "%.0f\n", $1}'; }

bench_times_table() {
  local runs name first="" base median min
  runs="$(cat)"
  while IFS= read -r name; do
    median="$(awk -F'\t' -v n="${name}" '$1 == n {print $2}' <<<"${runs}" | bench_median)"
    min="$(awk -F'\t' -v n="${name}" '$1 == n {print $2}' <<<"${runs}" | LC_ALL=C sort -g | head -n 1)"
    if [[ -z "${first}" ]]; then
      first="${name}" base="${median}"
      printf '| %-34s | median ms | min ms | ratio to %s |\n' command "${first}"
      printf '|%s|---:|---:|---:|\n' "$(printf -- '-%.0s' {1..36})"
    fi
    LC_ALL=C awk -v n="${name}" -v m="${median}" -v l="${min}" -v b="${base}" \
      'BEGIN {printf "| %-34s | %9.3f | %6.3f | %.2f |\n", n, m, l, (b > 0 ? m / b : 0)}'
  done < <(awk -F'\t' '!seen[$1]++ {print $1}' <<<"${runs}")
}

bench_run() {
  local key="$1" name="$2" parser="$3" start end status=0
  shift 3
  ${BENCH_BEFORE:-}
  start="$(date +%s%N)"
  timeout 300 /usr/bin/time -f '%M' -o "${work}/rss" "$@" >"${work}/out" 2>"${work}/err" ||
    status=$?
  end="$(date +%s%N)"
  if ((status > ${BENCH_MAX_STATUS:-1})); then
    echo "bench: ${name} failed (exit status ${status}): $(tail -n 3 "${work}/err")" >&2
    exit 1
  fi
  printf '%s\t%s\t%s\t%s\n' "${key}" "${name}" $(((end - start) / 1000000)) \
    "$(tail -n 1 "${work}/rss")" >>"${work}/times"
  local found="${work}/found.${key}.${name//[^A-Za-z0-9]/_}"
  "${parser}" "${work}/out" | LC_ALL=C sort -u >"${found}.new"
  # The table shows the last round's finds: say so when a round differed.
  [[ ! -e "${found}" ]] || cmp -s "${found}" "${found}.new" || touch "${found}.varied"
  mv "${found}.new" "${found}"
}

# The median of column COLUMN (3 ms, 4 RSS) of KEY's NAME runs.
bench_of() { # KEY NAME COLUMN
  awk -F'\t' -v k="$1" -v n="$2" -v c="$3" '$1 == k && $2 == n {print $c}' \
    "${work}/times" | bench_median
}

bench_table() {
  local key="$1" want="$2" name fastest
  LC_ALL=C sort -u -o "${want}" "${want}"
  awk -F'\t' -v k="${key}" '$1 == k && !seen[$2]++ {print $2}' "${work}/times" >"${work}/names"
  fastest="$(while read -r name; do bench_of "${key}" "${name}" 3; done <"${work}/names" |
    sort -n | head -n 1)"
  printf '%-38s %9s %6s %8s %6s  %s\n' command "median ms" ratio "RSS KiB" found "as expected"
  while read -r name; do
    local ms found verdict missing extra
    ms="$(bench_of "${key}" "${name}" 3)"
    found="${work}/found.${key}.${name//[^A-Za-z0-9]/_}"
    missing="$(LC_ALL=C comm -23 "${want}" "${found}" | head -n 3 | paste -sd, -)"
    extra="$(LC_ALL=C comm -13 "${want}" "${found}" | head -n 3 | paste -sd, -)"
    verdict=yes
    [[ -z "${missing}${extra}" ]] ||
      verdict="no:${missing:+ missing ${missing}}${extra:+ extra ${extra}}"
    [[ ! -e "${found}.varied" ]] || verdict+=" (rounds differed; the last shown)"
    printf '%-38s %9s %6s %8s %6s  %s\n' "${name}" "${ms}" \
      "$(awk -v a="${ms}" -v b="${fastest}" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')" \
      "$(bench_of "${key}" "${name}" 4)" "$(wc -l <"${found}")" "${verdict}"
  done <"${work}/names"
}

#!/usr/bin/env bash
# The CSV of a run loads with the right types in one pandas.read_csv or one R read.csv:
#   read_back.sh RAINEX EXAMPLES pandas|r
# Runs the example group with --csv in a scratch folder and checks the columns' types and a few
# values. Exit status 77 (skipped) when python3 with pandas, or R, is not installed.
set -euo pipefail
rainex=$1 examples=$2 reader=$3
case $reader in
  pandas)
    python=""
    for p in python3 /usr/bin/python3; do
      if "$p" -c 'import pandas' >/dev/null 2>&1; then python=$p; break; fi
    done
    [ -n "$python" ] || { echo "python3 with pandas is not installed"; exit 77; } ;;
  r) command -v Rscript >/dev/null 2>&1 || { echo "R is not installed"; exit 77; } ;;
esac
scratch=$(mktemp -d "${TMPDIR:-/tmp}/rainex-read-back.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -r "$examples/ukwales" "$scratch/"
cd "$scratch"
"$rainex" run ukwales/GAUGES.LST --level 0 --label "read back" --csv wales.csv >/dev/null
rows=$((6 * 91 * 12))
if [ "$reader" = pandas ]; then
  "$python" - "$rows" <<'PY'
import sys
import pandas as pd
d = pd.read_csv("wales.csv")
assert len(d) == int(sys.argv[1]), len(d)
assert list(d.columns) == ["group", "gauge", "data_file", "year", "month", "value", "estimate",
                           "se", "code", "origin", "code_read", "neighbours", "season",
                           "se_note", "station"]
for c in ["year", "month"]:
    assert pd.api.types.is_integer_dtype(d[c]), (c, d[c].dtype)
for c in ["value", "estimate", "se", "neighbours", "season"]:
    assert pd.api.types.is_numeric_dtype(d[c]), (c, d[c].dtype)
assert set(d["origin"]) <= {"observed", "infilled", "extended", "not_estimated", "not_covered"}
obs = d[d["origin"] == "observed"]
assert (obs["code"] == " ").all() and obs["estimate"].isna().all()
est = d[d["origin"].isin(["infilled", "extended"])]
assert est["estimate"].notna().all() and len(est) > 0
assert (d[d["origin"] == "extended"]["code_read"].isna()).all()
assert set(d["gauge"]) == {"CARDIFF", "CHIVENOR", "CWMYSTWY", "ABERPORT", "ROSSWYE", "YEOVILTN"}
print("pandas read", len(d), "rows with the right types")
PY
else
  Rscript - "$rows" <<'R'
args <- commandArgs(trailingOnly = TRUE)
d <- read.csv("wales.csv")
stopifnot(nrow(d) == as.integer(args[1]))
stopifnot(identical(names(d), c("group", "gauge", "data_file", "year", "month", "value",
                                "estimate", "se", "code", "origin", "code_read", "neighbours",
                                "season", "se_note", "station")))
stopifnot(is.integer(d$year), is.integer(d$month), is.numeric(d$value), is.numeric(d$estimate),
          is.numeric(d$neighbours), is.numeric(d$season), is.character(d$origin))
stopifnot(all(d$origin %in% c("observed", "infilled", "extended", "not_estimated", "not_covered")))
obs <- d[d$origin == "observed", ]
stopifnot(all(obs$code == " "), all(is.na(obs$estimate)))
est <- d[d$origin %in% c("infilled", "extended"), ]
stopifnot(nrow(est) > 0, all(!is.na(est$estimate)))
cat("R read", nrow(d), "rows with the right types\n")
R
fi

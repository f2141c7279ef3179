#!/bin/sh
# The program's memory at the start: the built program (build/KtOffline/,
# made by sh scripts/build.sh) run offscreen on a copy of the demo database
# with one dictionary grown first, as bench_choicelists grows it; its
# resident size (VmRSS) and its peak (VmHWM) read 25 s after its launch,
# the start's question still open; then the program is ended and the copy
# removed.
#
#   sh bench/start_memory.sh [s_firms|s_town|s_marks|demo] [ROWS]
#
# s_firms: ROWS makes, a fifth of each kind; s_town: the towns grown to
# ROWS; s_marks: ROWS models of the first make; demo: nothing grown. ROWS
# is 1,600,000 when not given.
set -e
cd "$(dirname "$0")/.."
table=${1:-s_firms}
rows=${2:-1600000}
case $table in
s_firms)
    sql="WITH RECURSIVE n(x) AS (SELECT 1000 UNION ALL SELECT x + 1 FROM n WHERE x < 999 + $rows),
         k(i, kind) AS (VALUES (0, '_auto_'), (1, '_power_'), (2, '_moto_'), (3, '_water_'), (4, '_sound_'))
         INSERT INTO s_firms (id, name, type_of_firm) SELECT x, 'Make ' || (x * 7919 % 1000003), kind
         FROM n JOIN k ON k.i = x % 5" ;;
s_town)
    sql="WITH RECURSIVE n(x) AS (SELECT 5 UNION ALL SELECT x + 1 FROM n WHERE x < $rows),
         s(k, stem) AS (VALUES (0, 'Bor'), (1, 'Novoselovo'), (2, 'Ust-Kamenogorsk'), (3, 'Lesnoy'),
         (4, 'Petropavlovsk-Kamchatsky'), (5, 'Ivanovka'), (6, 'Yuzhno-Sakhalinsk'), (7, 'Mirny'))
         INSERT INTO s_town (id, name, name_ru) SELECT x, stem || ' ' || (x * 7919 % 1000003), x
         FROM n JOIN s ON s.k = x % 8" ;;
s_marks)
    sql="WITH RECURSIVE n(x) AS (SELECT 1000 UNION ALL SELECT x + 1 FROM n WHERE x < 999 + $rows)
         INSERT INTO s_marks (id, id_s_firms, name) SELECT x, 1, 'Model ' || (x * 7919 % 1000003) FROM n" ;;
demo)
    sql="" ;;
*)
    echo "usage: sh bench/start_memory.sh [s_firms|s_town|s_marks|demo] [ROWS]" >&2
    exit 2 ;;
esac
work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cp -r build/KtOffline "$work/KtOffline"
cp build/demo_pristine.kdb "$work/KtOffline/demo.kdb"
sed -i 's|^DB_PATH=.*|DB_PATH=demo.kdb|' "$work/KtOffline/KtOffline.ini"
[ -n "$sql" ] && sqlite3 "$work/KtOffline/demo.kdb" "$sql"
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen "$work/KtOffline/KtOffline" >/dev/null 2>&1 &
pid=$!
sleep 25
echo "$table $rows: $(du -m "$work/KtOffline/demo.kdb" | cut -f1) MB of the file"
grep -E '^(VmRSS|VmHWM)' "/proc/$pid/status"

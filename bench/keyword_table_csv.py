#!/usr/bin/env python3
"""The baseline for the keyword-table readers: the same operations with Python's csv module.

Usage: keyword_table_csv.py TABLE LAST_ID [REPETITIONS=15]   prints "<operation> <median ms>"
       keyword_table_csv.py --write TABLE ROWS              writes a table of ROWS rows
"""
import csv
import statistics
import sys
import time


def open_table(path):
    return open(path, encoding="utf-8-sig", newline="")


def row_lookup(path, id_text):
    with open_table(path) as f:
        for row in csv.DictReader(f):
            if (row.get("id") or "").strip() == id_text:
                return row
    return None


def start_id_check(path, number):
    with open_table(path) as f:
        reader = csv.reader(f)
        next(reader, None)
        for row in reader:
            if row and row[0].isdigit() and int(row[0]) == number:
                return True
    return False


def next_id_scan(path):
    try:
        with open_table(path) as f:
            rows = [r for r in csv.reader(f) if any(field.strip() for field in r)]
    except (OSError, UnicodeDecodeError):
        return 1
    if len(rows) < 2:
        return 1
    last = rows[-1][0].strip()
    return int(last) + 1 if last.isdigit() else 1


def write_table(path, rows):
    # The program's own form: byte-order mark, LF line ends, minimal quoting; every tenth
    # keyword field holds a comma and so is quoted.
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("\ufeff")
        writer = csv.writer(f, lineterminator="\n")
        writer.writerow(["id", "category", "keyword", "tags"])
        for i in range(1, rows + 1):
            keyword = f"キーワード{i}・おすすめ{i % 97}・比較・初心者向け・{i % 13}選"
            if i % 10 == 0:
                keyword += ", 2024年版"
            writer.writerow([i, f"カテゴリ{i % 7} 生活", keyword, f"タグ{i % 5} タグ{i % 11} まとめ"])


def median_ms(repetitions, operation):
    if not operation():
        return -1
    samples = []
    for _ in range(repetitions):
        start = time.perf_counter()
        operation()
        samples.append((time.perf_counter() - start) * 1000)
    return statistics.median(samples)


def main():
    if sys.argv[1] == "--write":
        write_table(sys.argv[2], int(sys.argv[3]))
        return 0
    path, last_id = sys.argv[1], sys.argv[2]
    repetitions = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    results = {
        "row_lookup": median_ms(repetitions, lambda: (row_lookup(path, last_id) or {}).get("id") == last_id),
        "start_id_check": median_ms(repetitions, lambda: start_id_check(path, int(last_id))),
        "next_id_scan": median_ms(repetitions, lambda: next_id_scan(path) == int(last_id) + 1),
    }
    if min(results.values()) < 0:
        print("keyword_table_csv.py: a reader gave a wrong answer", file=sys.stderr)
        return 1
    for name, ms in results.items():
        print(f"{name} {ms:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

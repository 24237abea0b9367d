#!/usr/bin/env bash
# sord_validate on the LV2 bundle's Turtle against the LV2 specifications in
# /usr/lib/lv2. Every finding must be one the framework's generator is known
# to make (listed, with the reason, in turtle_framework_findings.txt); any
# other fails, and so do findings in the parts the project writes itself.
# usage: validate_turtle.sh BUNDLE KNOWN_FINDINGS
set -euo pipefail
bundle=$1 known=$2

report=$(sord_validate $(find /usr/lib/lv2 -name '*.ttl') "$bundle"/*.ttl 2>&1 || true)
findings=$(echo "$report" | grep -A3 -E '^(error|warning):' | grep -v '^--$' | paste - - - - | sed -E 's/[[:space:]]+/ /g' || true)
patterns=$(grep -v -e '^#' -e '^$' "$known" || true)

total=0 unknown=0
while IFS= read -r finding; do
    [ -n "$finding" ] || continue
    total=$((total + 1))
    # (An empty list must match nothing; grep's empty pattern matches all.)
    if [ -z "$patterns" ] || ! echo "$finding" | grep -q -E -f <(echo "$patterns"); then
        unknown=$((unknown + 1))
        echo "NOT FROM THE GENERATOR: $finding"
    fi
done <<< "$findings"

echo "$report" | tail -n 1
echo "$total findings, all but $unknown known to come from the framework's generator"
[ "$unknown" -eq 0 ]

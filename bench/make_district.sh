#!/usr/bin/env bash
# Writes a synthetic district of N buildings (default 20000) as an OSM XML extract, for the map
# benchmark: a square grid of blocks with streets between them, around 52.37 N, 4.89 E. Not shipped.
#   bash bench/make_district.sh [OUT.osm] [N]
set -euo pipefail
out=${1:-build/district-20000.osm}
n=${2:-20000}
awk -v n="$n" 'BEGIN {
  lat0 = 52.37; lon0 = 4.89
  dlat = 1 / 111000; dlon = 1 / (111000 * cos(lat0 * 3.14159265 / 180))   # degrees per metre
  side = int(sqrt(n)); if (side * side < n) side++
  pitch = 25; w = 14; d = 11                                               # metres
  printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\" generator=\"make_district\">\n"
  printf "  <bounds minlat=\"%.7f\" minlon=\"%.7f\" maxlat=\"%.7f\" maxlon=\"%.7f\"/>\n", lat0, lon0, lat0 + side * pitch * dlat, lon0 + side * pitch * dlon
  node = 1; way = 1
  split("cafe bakery pub pharmacy", kinds, " ")
  for (i = 0; i < n; i++) {
    gx = i % side; gz = int(i / side)
    x = gx * pitch; z = gz * pitch
    first = node
    printf "  <node id=\"%d\" lat=\"%.7f\" lon=\"%.7f\"/>\n", node++, lat0 + z * dlat, lon0 + x * dlon
    printf "  <node id=\"%d\" lat=\"%.7f\" lon=\"%.7f\"/>\n", node++, lat0 + z * dlat, lon0 + (x + w) * dlon
    printf "  <node id=\"%d\" lat=\"%.7f\" lon=\"%.7f\"/>\n", node++, lat0 + (z + d) * dlat, lon0 + (x + w) * dlon
    printf "  <node id=\"%d\" lat=\"%.7f\" lon=\"%.7f\"/>\n", node++, lat0 + (z + d) * dlat, lon0 + x * dlon
    printf "  <way id=\"%d\"><nd ref=\"%d\"/><nd ref=\"%d\"/><nd ref=\"%d\"/><nd ref=\"%d\"/><nd ref=\"%d\"/>", way++, first, first + 1, first + 2, first + 3, first
    printf "<tag k=\"building\" v=\"yes\"/><tag k=\"building:levels\" v=\"%d\"/>", 1 + i % 5
    if (i % 7 == 0) printf "<tag k=\"amenity\" v=\"%s\"/><tag k=\"name\" v=\"%s %d\"/>", kinds[1 + i % 4], kinds[1 + i % 4], i % 50
    else if (i % 3 == 0) printf "<tag k=\"addr:street\" v=\"Street %d\"/><tag k=\"addr:housenumber\" v=\"%d\"/>", gz, gx
    printf "</way>\n"
  }
  for (s = 0; s <= side; s += 4) {   # a street every four rows and columns
    a = node; printf "  <node id=\"%d\" lat=\"%.7f\" lon=\"%.7f\"/>\n", node++, lat0 + (s * pitch - 6) * dlat, lon0
    b = node; printf "  <node id=\"%d\" lat=\"%.7f\" lon=\"%.7f\"/>\n", node++, lat0 + (s * pitch - 6) * dlat, lon0 + side * pitch * dlon
    printf "  <way id=\"%d\"><nd ref=\"%d\"/><nd ref=\"%d\"/><tag k=\"highway\" v=\"residential\"/><tag k=\"name\" v=\"Street %d\"/></way>\n", way++, a, b, s
    a = node; printf "  <node id=\"%d\" lat=\"%.7f\" lon=\"%.7f\"/>\n", node++, lat0, lon0 + (s * pitch - 6) * dlon
    b = node; printf "  <node id=\"%d\" lat=\"%.7f\" lon=\"%.7f\"/>\n", node++, lat0 + side * pitch * dlat, lon0 + (s * pitch - 6) * dlon
    printf "  <way id=\"%d\"><nd ref=\"%d\"/><nd ref=\"%d\"/><tag k=\"highway\" v=\"residential\"/><tag k=\"name\" v=\"Avenue %d\"/></way>\n", way++, a, b, s
  }
  printf "</osm>\n"
}' > "$out"
echo "$out: $n buildings"

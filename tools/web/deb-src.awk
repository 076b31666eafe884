# Prints a deb-src stanza for every enabled deb822 stanza (apt's *.sources) that serves Debian's
# binary packages and lists no deb-src of its own: same mirror, suites, components and key.
BEGIN { RS = ""; FS = "\n" }
{
  types = ""; uris = ""; enabled = "yes"; rest = ""
  for (i = 1; i <= NF; i++) {
    line = $i
    if (line ~ /^#/) continue
    key = tolower(substr(line, 1, index(line, ":") - 1))
    value = substr(line, index(line, ":") + 1)
    gsub(/^[ \t]+|[ \t]+$/, "", value)
    if (key == "types") { types = value; continue }
    if (key == "uris") uris = value
    if (key == "enabled") enabled = tolower(value)
    rest = rest line "\n"
  }
  if (enabled == "no" || types !~ /(^| )deb( |$)/ || types ~ /deb-src/) next
  if (uris !~ /\/debian(-security)?\/?( |$)/) next
  printf "Types: deb-src\n%s\n", rest
}

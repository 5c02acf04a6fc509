# Makes the user guide's HTML page from its Markdown: cmark's HTML inside a page of its own,
# with a title and a style that reads well in any browser.
# usage: cmake -DCMARK=PROGRAM -DSOURCE=guide.md -DOUTPUT=guide.html -P guide-html.cmake
execute_process(COMMAND ${CMARK} --to html ${SOURCE}
    OUTPUT_VARIABLE body RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmark could not read ${SOURCE}")
endif()
set(head [=[<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quillon User Guide</title>
<style>
body { max-width: 46em; margin: 2em auto; padding: 0 1em; font-family: sans-serif;
       line-height: 1.5; color: #222; background: #fff; }
img { max-width: 100%; border: 1px solid #ccc; }
code, pre { font-family: monospace; background: #f4f4f4; }
pre { padding: 0.5em; overflow-x: auto; }
h1, h2, h3 { line-height: 1.2; }
@media (prefers-color-scheme: dark) {
  body { color: #ddd; background: #1e1e1e; }
  code, pre { background: #2a2a2a; }
  a { color: #8ab4f8; }
}
</style>
</head>
<body>
]=])
file(WRITE ${OUTPUT} "${head}${body}</body>\n</html>\n")

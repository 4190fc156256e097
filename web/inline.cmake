# Makes the one-file page: index.html with its stylesheet, the WebAssembly module's script and the
# page's script put in place of the tags that name them.
#   cmake -DPAGE=web -DMODULE=bluekey-tuner.js -DOUTPUT=bluekey-tuner.html -P inline.cmake
file(READ ${PAGE}/index.html html)
file(READ ${PAGE}/tuner.css css)
file(READ ${MODULE} module)
file(READ ${PAGE}/tuner.js script)
# Nothing inlined may end the element it sits in.
foreach(part module script)
  string(REPLACE "</script" "<\\/script" ${part} "${${part}}")
endforeach()
string(REPLACE "</style" "<\\/style" css "${css}")

foreach(tag IN ITEMS
    "<link rel=\"stylesheet\" href=\"tuner.css\">"
    "<script src=\"bluekey-tuner.js\"></script>"
    "<script src=\"tuner.js\"></script>")
  string(FIND "${html}" "${tag}" at)
  if(at LESS 0)
    message(FATAL_ERROR "index.html has no ${tag}")
  endif()
endforeach()
string(REPLACE "<link rel=\"stylesheet\" href=\"tuner.css\">" "<style>\n${css}</style>" html
  "${html}")
string(REPLACE "<script src=\"bluekey-tuner.js\"></script>" "<script>\n${module}</script>" html
  "${html}")
string(REPLACE "<script src=\"tuner.js\"></script>" "<script>\n${script}</script>" html "${html}")
file(WRITE ${OUTPUT} "${html}")

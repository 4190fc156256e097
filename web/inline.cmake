# Makes the one-file page: index.html with its stylesheet and scripts (the WebAssembly module's, the
# engine's, the worker's and the page's) put in place of the tags that name them, and the help made
# from the documents in place of its mark. The module's, the
# engine's and the worker's text also make the page's worker, so they keep ids that the page finds.
#   cmake -DPAGE=web -DMODULE=bluekey-tuner.js -DHELP=help.html -DOUTPUT=bluekey-tuner.html -P inline.cmake
file(READ ${PAGE}/index.html html)
file(READ ${PAGE}/tuner.css css)
file(READ ${MODULE} module)
file(READ ${PAGE}/tuner.js script)
file(READ ${PAGE}/engine.js engine)
file(READ ${PAGE}/worker.js worker)
file(READ ${HELP} help)
set(modules texts shell updater views controls announce)
foreach(part ${modules})
  file(READ ${PAGE}/${part}.js ${part})
endforeach()
# Nothing inlined may end the element it sits in.
foreach(part module script engine worker ${modules})
  string(REPLACE "</script" "<\\/script" ${part} "${${part}}")
endforeach()
string(REPLACE "</style" "<\\/style" css "${css}")

# Each tag, and what takes its place. (Not lists: the texts hold semicolons.)
function(put tag content)
  string(FIND "${html}" "${tag}" at)
  if(at LESS 0)
    message(FATAL_ERROR "index.html has no ${tag}")
  endif()
  string(REPLACE "${tag}" "${content}" html "${html}")
  set(html "${html}" PARENT_SCOPE)
endfunction()
put("<link rel=\"stylesheet\" href=\"tuner.css\">" "<style>\n${css}</style>")
put("<script src=\"bluekey-tuner.js\"></script>" "<script id=\"bluekey-module\">\n${module}</script>")
put("<script src=\"engine.js\"></script>" "<script id=\"tuner-engine\">\n${engine}</script>")
put("<script type=\"text/plain\" id=\"tuner-worker\" src=\"worker.js\"></script>"
  "<script type=\"text/plain\" id=\"tuner-worker\">\n${worker}</script>")
foreach(part ${modules})
  put("<script src=\"${part}.js\"></script>" "<script>\n${${part}}</script>")
endforeach()
put("<script src=\"tuner.js\"></script>" "<script>\n${script}</script>")
put("<!-- help -->" "${help}")
file(WRITE ${OUTPUT} "${html}")

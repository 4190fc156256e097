# Makes the one-file page: index.html with its stylesheet, the view list and the help made when the
# page is built, and every script put in place of its marks. The scripts come in the order listed:
# the module's and the worker's (marked data-worker, and not run by the page: the page makes its
# engine's worker of their text), then the page's.
#   cmake -DPAGE=web -DMODULE=bluekey-tuner.js -DHELP=help.html -DVIEWS=views.html
#     -DWORKER_SCRIPTS="a.js|b.js" -DPAGE_SCRIPTS="c.js|d.js" -DOUTPUT=bluekey-tuner.html -P inline.cmake
file(READ ${PAGE}/index.html html)
file(READ ${PAGE}/tuner.css css)
file(READ ${HELP} help)
file(READ ${VIEWS} views)
string(REPLACE "</style" "<\\/style" css "${css}")

# A script element holding the file's text, which nothing inlined may end early.
function(script_of path attributes out)
  file(READ ${path} text)
  string(REPLACE "</script" "<\\/script" text "${text}")
  set(${out} "<script${attributes}>\n${text}</script>\n" PARENT_SCOPE)
endfunction()

set(scripts "")
script_of(${MODULE} " type=\"text/plain\" data-worker" part)
string(APPEND scripts "${part}")
string(REPLACE "|" ";" worker_scripts "${WORKER_SCRIPTS}")
foreach(path ${worker_scripts})
  script_of(${path} " type=\"text/plain\" data-worker" part)
  string(APPEND scripts "${part}")
endforeach()
string(REPLACE "|" ";" page_scripts "${PAGE_SCRIPTS}")
foreach(path ${page_scripts})
  script_of(${path} "" part)
  string(APPEND scripts "${part}")
endforeach()

# Each mark, and what takes its place. (Not lists: the texts hold semicolons.)
function(put mark content)
  string(FIND "${html}" "${mark}" at)
  if(at LESS 0)
    message(FATAL_ERROR "index.html has no ${mark}")
  endif()
  string(REPLACE "${mark}" "${content}" html "${html}")
  set(html "${html}" PARENT_SCOPE)
endfunction()
put("<link rel=\"stylesheet\" href=\"tuner.css\">" "<style>\n${css}</style>")
put("<!-- views -->\n" "${views}")
put("<!-- help -->" "${help}")
put("<!-- scripts -->\n" "${scripts}")
file(WRITE ${OUTPUT} "${html}")

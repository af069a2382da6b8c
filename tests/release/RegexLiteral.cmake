# regex_literal(<text> <result>): a regular expression that matches <text> as it is.
function(regex_literal text result)
  string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" escaped "${text}")
  set(${result} "${escaped}" PARENT_SCOPE)
endfunction()

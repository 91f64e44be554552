# Checks that a build of the driver binds its own symbols, so that a program holding one build can
# load another and run that one's code: the library is linked -Bsymbolic (SYMBOLIC among its
# dynamic flags), and none of its symbols has GNU unique binding, which the dynamic linker shares
# between every loaded library defining the symbol.
# Run as: cmake -DREADELF=<readelf> -DLIBRARY=<driver library> -P driver_binding.cmake
if(NOT READELF OR NOT LIBRARY)
  message(FATAL_ERROR "driver_binding.cmake: set READELF and LIBRARY")
endif()

execute_process(COMMAND ${READELF} -dW ${LIBRARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "driver_binding.cmake: ${READELF} -d ${LIBRARY} failed")
endif()
if(NOT dynamic MATCHES "\\(FLAGS\\)[^\n]*SYMBOLIC")
  message(FATAL_ERROR "${LIBRARY} is not linked -Bsymbolic: another loaded copy's symbols would interpose")
endif()

execute_process(COMMAND ${READELF} --dyn-syms -W ${LIBRARY} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "driver_binding.cmake: ${READELF} --dyn-syms ${LIBRARY} failed")
endif()
string(REGEX MATCHALL "[^\n]* UNIQUE [^\n]*" unique "${symbols}")
list(LENGTH unique count)
if(count GREATER 0)
  list(SUBLIST unique 0 5 shown)
  list(JOIN shown "\n" shown)
  message(FATAL_ERROR "${LIBRARY} has ${count} symbol(s) of GNU unique binding (compile with -fno-gnu-unique):\n${shown}")
endif()

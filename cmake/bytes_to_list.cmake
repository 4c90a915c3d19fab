# cmake -DINPUT=<binary file> -DOUTPUT=<C++ initialiser list> -P bytes_to_list.cmake
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "(..)" "0x\\1,\n" bytes "${hex}")
file(WRITE ${OUTPUT} "${bytes}")

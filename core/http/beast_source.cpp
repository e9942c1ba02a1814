// The one translation unit that compiles Beast's non-template code and its parser
// instantiations, so the files that include its headers stay quick to build.
#include <boost/beast/src.hpp>

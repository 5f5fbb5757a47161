// Test data: the fixture form of the data-entry design dialogue's tests (a
// text field with SIZE and one without, a radio group, a check box, a
// SELECT MULTIPLE of two labels and an unnamed submit) and its table's
// CREATE TABLE text, laid out by hand as the design page and the
// installation write it.
#pragma once

#include <string>

namespace design_form {

inline const std::string kForm =
    "<HTML><HEAD><TITLE>Order</TITLE></HEAD>\n<BODY>\n<H1>Order</H1>\n"
    "<FORM METHOD=POST ACTION=\"/cgi-bin/nothing\">\n"
    "Name <INPUT TYPE=text NAME=name SIZE=20><BR>\n"
    "Town <INPUT NAME=town><BR>\n"
    "Size <INPUT TYPE=radio NAME=size VALUE=S> <INPUT TYPE=radio NAME=size VALUE=M>"
    " <INPUT TYPE=radio NAME=size VALUE=XL><BR>\n"
    "<INPUT TYPE=checkbox NAME=news VALUE=yes> News<BR>\n"
    "<SELECT MULTIPLE NAME=c>\n<OPTION> red\n<OPTION>green </OPTION>\n</SELECT>\n"
    "<INPUT TYPE=submit>\n</FORM>\n</BODY>\n</HTML>\n";

inline const std::string kCreateTable =
    "CREATE TABLE sometable (\n"
    "name                 char ( 20 ) ,\n"
    "town                 varchar ,\n"
    "size                 char ( 2 ) ,\n"
    "newsyes              boolean ,\n"
    "cred                 boolean ,\n"
    "cgreen               boolean ) ";

}  // namespace design_form

; The demo's template: a greeting, a line about the message answered when its text is
; quoted, the text, and the signature. Lines beginning "@q" appear only when quoting,
; "@n" only in a new message.
Hello %tfn!

@q In a message of %dms %mms %yms, %ofn wrote to %otn:
@q
@m
@n

Regards,
%ffn

# fish completion for krz
complete -c krz -f
complete -c krz -n __fish_use_subcommand -a list -d 'List the objects of .KRZ files'
complete -c krz -n __fish_use_subcommand -a sweep -d 'List every .KRZ file under a directory'
complete -c krz -n __fish_use_subcommand -l help -d 'Show the help'
complete -c krz -n __fish_use_subcommand -l version -d 'Show the version'

complete -c krz -n '__fish_seen_subcommand_from list' -l json -d 'One JSON object per file'
complete -c krz -n '__fish_seen_subcommand_from list' -k -a '(for s in .KRZ .krz .iso .ISO .zip .ZIP .7z .tar .tar.gz .tgz .tar.bz2 .tbz2 .tar.xz .txz .rar .lzh .lha .img .IMG .ima .IMA .dsk .DSK; __fish_complete_suffix $s; end)'

complete -c krz -n '__fish_seen_subcommand_from sweep' -l no-summary -d 'Leave out the summary lines'
complete -c krz -n '__fish_seen_subcommand_from sweep' -l no-objects -d 'Leave out the object lines'
complete -c krz -n '__fish_seen_subcommand_from sweep' -s o -l output -r -F -d 'Write the listing to FILE'
complete -c krz -n '__fish_seen_subcommand_from sweep' -l progress -d 'Show a progress line'
complete -c krz -n '__fish_seen_subcommand_from sweep' -l no-progress -d 'Show no progress line'
complete -c krz -n '__fish_seen_subcommand_from sweep' -l lf -d 'LF line ends'
complete -c krz -n '__fish_seen_subcommand_from sweep' -l json -d 'One JSON object per .KRZ file'
complete -c krz -n '__fish_seen_subcommand_from sweep' -l stop-at-error -d 'End at the first error'
complete -c krz -n '__fish_seen_subcommand_from sweep' -l archives -d 'Walk archives, disc images and disk images as directories'
complete -c krz -n '__fish_seen_subcommand_from sweep' -s j -l jobs -x -d 'Threads that load files'
complete -c krz -n '__fish_seen_subcommand_from sweep' -a '(__fish_complete_directories)'

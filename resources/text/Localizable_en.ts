<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>Localizable</name>
    <message>
        <source>message_delete_can_not_rollback</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Cannot rollback after deletion</translation>
    </message>
    <message>
        <source>message_delete_confirm</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Are you sure to delete?</translation>
    </message>
    <message>
        <source>message_description_should_not_be_empty</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Description should not be empty</translation>
    </message>
    <message>
        <source>message_failed_to_read_configuration_file</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Failed to read configuration file</translation>
    </message>
    <message>
        <source>message_failed_to_read_xcodeproj_file</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Failed to read xcodeproj file</translation>
    </message>
    <message>
        <source>message_file_or_folder_does_not_exist</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>File or folder does not exist</translation>
    </message>
    <message>
        <source>message_fill_in_at_least_one_of_the_following_information:</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Fill in at least one of the following information: (Sub title, new content, keywords, promotion text, description)</translation>
    </message>
    <message>
        <source>message_folder_not_exist</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Folder does not exist</translation>
    </message>
    <message>
        <source>message_varnolt_folder_is_empty</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>varnolt folder cannot be empty</translation>
    </message>
    <message>
        <source>message_varnolt_group_not_found</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Internationalization folder not found</translation>
    </message>
    <message>
        <source>message_keywords_should_not_be_empty</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Keywords should not be empty</translation>
    </message>
    <message>
        <source>message_local_xml_lang</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please select the language used in values/strings.xml</translation>
    </message>
    <message>
        <source>message_localizationKeyExists</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Key already exists</translation>
    </message>
    <message>
        <source>message_new_content_should_not_be_empty</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>New content should not be empty</translation>
    </message>
    <message>
        <source>message_no_platform_information_found_for_app</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>No platform information found for app</translation>
    </message>
    <message>
        <source>message_no_translation_required</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>No translation required</translation>
    </message>
    <message>
        <source>message_please_configure_at_least_one_item</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please configure at least one item (text 、 color 、 image 、 json, etc.)</translation>
    </message>
    <message>
        <source>message_please_fill_in_the_key</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please fill in the key</translation>
    </message>
    <message>
        <source>message_please_select_a_project_folder</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please select a project folder</translation>
    </message>
    <message>
        <source>message_please_select_the_project_root_directory</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please select the project root directory</translation>
    </message>
    <message>
        <source>message_please_select_the_source_language</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please select the source language</translation>
    </message>
    <message>
        <source>message_please_select_the_yaml_configuration_file_first</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please select the yaml configuration file first</translation>
    </message>
    <message>
        <source>message_primary_local_not_found</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Primary language not found</translation>
    </message>
    <message>
        <source>message_project_name_already_exists</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Project name already exists</translation>
    </message>
    <message>
        <source>message_project_name_cannot_be_empty</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Project name cannot be empty</translation>
    </message>
    <message>
        <source>message_promotion_text_should_not_be_empty</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Promotion text should not be empty</translation>
    </message>
    <message>
        <source>message_select_folder</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Select Folder</translation>
    </message>
    <message>
        <source>message_select_source_language</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please select the source language first</translation>
    </message>
    <message>
        <source>message_select_yaml_file</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Select a file in YAML format</translation>
    </message>
    <message>
        <source>message_source_language_section_not_found</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Localization information corresponding to source language not found</translation>
    </message>
    <message>
        <source>message_subtitle_should_not_be_empty</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Subtitle should not be empty</translation>
    </message>
    <message>
        <source>message_the_configuration_failed_to_write_to_the_file</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>The configuration failed to write to the file, perhaps there is no file access permission</translation>
    </message>
    <message>
        <source>message_the_configuration_file_does_not_exist</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>The configuration file does not exist</translation>
    </message>
    <message>
        <source>message_the_source_language_has_no_value_available_for_translation</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>The source language has no value available for translation</translation>
    </message>
    <message>
        <source>message_translation_is_not_supported_for_this_language</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Unsupported language</translation>
    </message>
    <message>
        <source>message_unsupported_folder_structure</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Unsupported folder structure, each .lpro folder should contain only one .strings file,you should use the following folder structure YourFolderA/Localizable.strings and YourFolderB/InfoPlist.strings</translation>
    </message>
    <message>
        <source>message_unzip_file_does_not_exist</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Unzip file does not exist</translation>
    </message>
    <message>
        <source>messagechoose_a_project_type</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please select the project type</translation>
    </message>
    <message>
        <source>messagechoose_the_xcodeproj_path</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please select the xcodeproj path</translation>
    </message>
    <message>
        <source>messagei18n_file_not_found</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Internationalization file not found</translation>
    </message>
    <message>
        <source>messagetranslate_engin_chhose_first</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please select the translation API first</translation>
    </message>
    <message>
        <source>messagetranslate_new_line_exists</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>The existence of 
 will cause problems in Baidu translation, it is recommended to use google translation</translation>
    </message>
    <message>
        <source>messagetranslate_not_equal_origin</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Inconsistent number of translated data and translated results</translation>
    </message>
    <message>
        <source>messagetranslation_returns_empty</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Translation returns empty</translation>
    </message>
    <message>
        <source>messagexcodeproj_file</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please select the .xcodeproj file</translation>
    </message>
    <message>
        <source>failed_to_delete_json_file</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Failed to delete JSON file</translation>
    </message>
    <message>
        <source>failed_to_delete_language</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Failed to delete language</translation>
    </message>
    <message>
        <source>failed_to_delete_xml_file</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Failed to delete XML file</translation>
    </message>
    <message>
        <source>failed_to_read_xcode_project</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Failed to read Xcode project</translation>
    </message>
    <message>
        <source>failed_to_read_xcstrings_data</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Failed to read data from .xcstrings file</translation>
    </message>
    <message>
        <source>failed_to_write_data_to_xcstrings_file</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Failed to write data to .xcstrings file</translation>
    </message>
    <message>
        <source>failed_to_write_xcode_project</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Failed to write Xcode project</translation>
    </message>
    <message>
        <source>translate</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Translate</translation>
    </message>
    <message>
        <source>translate_already_have_value_do_not_translate</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Values already filled in will not be translated again</translation>
    </message>
    <message>
        <source>translate_config_api_key</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please configure your own translation API key in the settings first.</translation>
    </message>
    <message>
        <source>translate_target_languages_is_empty</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Translation target language is empty</translation>
    </message>
    <message>
        <source>translating</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>translating</translation>
    </message>
    <message>
        <source>translation</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Translation</translation>
    </message>
    <message>
        <source>translation_engine</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Translation</translation>
    </message>
    <message>
        <source>translation_failed</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Translation failed</translation>
    </message>
    <message>
        <source>add</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Add</translation>
    </message>
    <message>
        <source>add_comments</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Add Comments</translation>
    </message>
    <message>
        <source>add_key-value_pairs</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Add key-value pairs</translation>
    </message>
    <message>
        <source>add_key_value</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Add Key-Value Pairs</translation>
    </message>
    <message>
        <source>add_module</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Module Name</translation>
    </message>
    <message>
        <source>add_multiple_values</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Add multiple values</translation>
    </message>
    <message>
        <source>add_value_for_source_language</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Enter value</translation>
    </message>
    <message>
        <source>sign_in</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>sign_in_suceesfully</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Login successful</translation>
    </message>
    <message>
        <source>sign_out</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Sign Out</translation>
    </message>
    <message>
        <source>sign_up</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Sign Up</translation>
    </message>
    <message>
        <source>sign_up_successe_mail</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Registration successful, please complete email verification</translation>
    </message>
    <message>
        <source>account</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Account</translation>
    </message>
    <message>
        <source>all_translated</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>All have been translated</translation>
    </message>
    <message>
        <source>at_least_one_language</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>At least one language should exist before adding</translation>
    </message>
    <message>
        <source>auto</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Autoload</translation>
    </message>
    <message>
        <source>auto_join</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Auto Connect</translation>
    </message>
    <message>
        <source>basic_information</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Basic info</translation>
    </message>
    <message>
        <source>cancel</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>cannot_switch_files</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Translating, cannot switch files</translation>
    </message>
    <message>
        <source>category</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Category</translation>
    </message>
    <message>
        <source>clear</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Clear</translation>
    </message>
    <message>
        <source>clear_column_desc</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Are you sure you want to clear this column?</translation>
    </message>
    <message>
        <source>clear_column_title</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Clear this column</translation>
    </message>
    <message>
        <source>close</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Close</translation>
    </message>
    <message>
        <source>color</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Color</translation>
    </message>
    <message>
        <source>comment_optional</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Comment (Used for translation fine-tuning)</translation>
    </message>
    <message>
        <source>config</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Configuration</translation>
    </message>
    <message>
        <source>contacts</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>continue</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Continue</translation>
    </message>
    <message>
        <source>create_a_new_project</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>New Project</translation>
    </message>
    <message>
        <source>database_exception</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Database exception</translation>
    </message>
    <message>
        <source>decoding_failed</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Decoding failed</translation>
    </message>
    <message>
        <source>delete</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Delete</translation>
    </message>
    <message>
        <source>delete_this_project</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Delete</translation>
    </message>
    <message>
        <source>edit_this_project</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Edit…</translation>
    </message>
    <message>
        <source>project_shows_no_files</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>%@ shows no localization files</translation>
    </message>
    <message>
        <source>project_holds_no_files</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Its folders hold no localization files that Varnolt reads.</translation>
    </message>
    <message>
        <source>project_menu_hint</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Right-click the project in the list to point it at its folders again, or to delete it.</translation>
    </message>
    <message>
        <source>device_name_misspelled</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Device name misspelled</translation>
    </message>
    <message>
        <source>email</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Email</translation>
    </message>
    <message>
        <source>enter_key</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Enter key (e.g. action_done)</translation>
    </message>
    <message>
        <source>error_unknown</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Unknown exception</translation>
    </message>
    <message>
        <source>feedback_body</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>After receiving feedback, we will reply immediately to solve your problem</translation>
    </message>
    <message>
        <source>file_failed_to_add_language_file</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Failed to add language file</translation>
    </message>
    <message>
        <source>file_structure_below</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>The file structure is shown in the figure below</translation>
    </message>
    <message>
        <source>file_the_filegroup_was_not_found</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>The filegroup was not found</translation>
    </message>
    <message>
        <source>file_url_not_exist</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>The file url address does not exist</translation>
    </message>
    <message>
        <source>fill_value</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please fill in value</translation>
    </message>
    <message>
        <source>fill_value_in_key_to_lang_desc</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Are you sure you want to fill the value in Key into the current language?</translation>
    </message>
    <message>
        <source>fill_value_in_key_to_lang_title</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Fill the Key&apos;s value into this language</translation>
    </message>
    <message>
        <source>folder</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Folder</translation>
    </message>
    <message>
        <source>for_android_studio</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>For Andro Studio</translation>
    </message>
    <message>
        <source>for_json</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>For JSON</translation>
    </message>
    <message>
        <source>for_xcode</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>For Xcode</translation>
    </message>
    <message>
        <source>general</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>General</translation>
    </message>
    <message>
        <source>get_api_key</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Get API Key:</translation>
    </message>
    <message>
        <source>git_folder</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>.git folder</translation>
    </message>
    <message>
        <source>got_it</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Got it</translation>
    </message>
    <message>
        <source>varnolt_folder</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>varnolt folder</translation>
    </message>
    <message>
        <source>image</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Image</translation>
    </message>
    <message>
        <source>input</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Input</translation>
    </message>
    <message>
        <source>invalid_json_format</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Invalid or unsupported JSON format</translation>
    </message>
    <message>
        <source>invalid_language_flag</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Invalid language flag</translation>
    </message>
    <message>
        <source>invalidate_url</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Invalid URL</translation>
    </message>
    <message>
        <source>key</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Key</translation>
    </message>
    <message>
        <source>key_contain_white_spaces</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>The key should not contain white spaces</translation>
    </message>
    <message>
        <source>key_is_empty</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>There is data with empty Key</translation>
    </message>
    <message>
        <source>keys</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>keys</translation>
    </message>
    <message>
        <source>lang_remove_informativetext</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>All files or data corresponding to the language under this project will be deleted.</translation>
    </message>
    <message>
        <source>languages</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Languages</translation>
    </message>
    <message>
        <source>launch_at_login</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Launch at login</translation>
    </message>
    <message>
        <source>loading_mode</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Mode</translation>
    </message>
    <message>
        <source>local_xml_lang</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>values/strings.xml</translation>
    </message>
    <message>
        <source>localize_source_lang_not_exist_in_project</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please select the language existing in the project as the source language</translation>
    </message>
    <message>
        <source>localize_translate_target_is_source_lang</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>The target language should not be the source language</translation>
    </message>
    <message>
        <source>localize_translate_value_exist</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Values already filled in will not be translated again</translation>
    </message>
    <message>
        <source>localizeall_target_languages_have_been_translated</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>All target languages have been translated</translation>
    </message>
    <message>
        <source>login_required</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Login Required</translation>
    </message>
    <message>
        <source>manual</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Manual</translation>
    </message>
    <message>
        <source>matches</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>matches</translation>
    </message>
    <message>
        <source>misspelling_of_plural_characters</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Misspelling of plural characters</translation>
    </message>
    <message>
        <source>model</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Model</translation>
    </message>
    <message>
        <source>modify_key_not_support</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Modifying keys with plurals or devices is not supported</translation>
    </message>
    <message>
        <source>module_optional</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Module(optional)</translation>
    </message>
    <message>
        <source>must_gpt4</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>To use batch translation, you must use the GPT4 model</translation>
    </message>
    <message>
        <source>name</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Name</translation>
    </message>
    <message>
        <source>name_already_exists</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Name already exists</translation>
    </message>
    <message>
        <source>name_is_required</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Name is required</translation>
    </message>
    <message>
        <source>network_unreachable</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please check the network connection status</translation>
    </message>
    <message>
        <source>no_files_found_to_delete</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>No files found to delete</translation>
    </message>
    <message>
        <source>no_proj</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please select the project first</translation>
    </message>
    <message>
        <source>no_proj_path</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Unable to access project url</translation>
    </message>
    <message>
        <source>ok</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>OK</translation>
    </message>
    <message>
        <source>openai_key_is_empty</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please go to the settings first and fill in your OpenAI API Key.</translation>
    </message>
    <message>
        <source>output</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Output</translation>
    </message>
    <message>
        <source>password</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Password</translation>
    </message>
    <message>
        <source>please_choose</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please choose</translation>
    </message>
    <message>
        <source>please_enter_text</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Please enter text</translation>
    </message>
    <message>
        <source>primary_language</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Primary Language</translation>
    </message>
    <message>
        <source>project</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Project</translation>
    </message>
    <message>
        <source>project_name</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Project name</translation>
    </message>
    <message>
        <source>refresh_list</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Refresh list</translation>
    </message>
    <message>
        <source>release</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Release</translation>
    </message>
    <message>
        <source>remove_multiple_values</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Remove multiple values</translation>
    </message>
    <message>
        <source>request_cancel</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Request canceled</translation>
    </message>
    <message>
        <source>request_fail</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Request failed, please try again later</translation>
    </message>
    <message>
        <source>request_networkUnreachable</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Unable to access the network</translation>
    </message>
    <message>
        <source>request_timeout</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Request timed out</translation>
    </message>
    <message>
        <source>roadmap_desc</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>The features listed here are coming soon to Quorvane Studio, our other app. Vote for the order in which you want them: [Let me know](https://apps.apple.com/developer/quorvane?action=write-review) which one you need first. Suggestions for more features are always welcome.</translation>
    </message>
    <message>
        <source>root_path</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Workspace</translation>
    </message>
    <message>
        <source>save</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Save</translation>
    </message>
    <message>
        <source>save_success</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Successfully saved</translation>
    </message>
    <message>
        <source>secondary_category</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Sec category</translation>
    </message>
    <message>
        <source>server</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Server</translation>
    </message>
    <message>
        <source>server_notification</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Server Notification</translation>
    </message>
    <message>
        <source>source_lang</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Source Language</translation>
    </message>
    <message>
        <source>source_language</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Source Language</translation>
    </message>
    <message>
        <source>start</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Start Up</translation>
    </message>
    <message>
        <source>stop</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Stop</translation>
    </message>
    <message>
        <source>subcategory</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Subcategory</translation>
    </message>
    <message>
        <source>support_languages</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Support</translation>
    </message>
    <message>
        <source>tab</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Tab</translation>
    </message>
    <message>
        <source>template</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Template</translation>
    </message>
    <message>
        <source>text</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Text</translation>
    </message>
    <message>
        <source>time</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Time</translation>
    </message>
    <message>
        <source>tutorial</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Tutorial</translation>
    </message>
    <message>
        <source>type</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Type</translation>
    </message>
    <message>
        <source>universal</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Universal</translation>
    </message>
    <message>
        <source>update</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Update</translation>
    </message>
    <message>
        <source>update_multiple_values</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Update multiple values</translation>
    </message>
    <message>
        <source>update_value</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Update value</translation>
    </message>
    <message>
        <source>value</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Value</translation>
    </message>
    <message>
        <source>version_feature1_subtitle</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Supports localization based on JSON files</translation>
    </message>
    <message>
        <source>version_feature1_title</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Localization</translation>
    </message>
    <message>
        <source>whats_new</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>What&apos;s New</translation>
    </message>
    <message>
        <source>workspace_should_not_be_empty</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Workspace address should not be empty</translation>
    </message>
    <message>
        <source>xcodeproj</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>.xcodeproj</translation>
    </message>
    <message>
        <source>xml_lang_folder_empty</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>No localization files found</translation>
    </message>
    <message>
        <source>menu_app</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Varnolt</translation>
    </message>
    <message>
        <source>menu_edit</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Edit</translation>
    </message>
    <message>
        <source>menu_view</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>View</translation>
    </message>
    <message>
        <source>menu_help</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Help</translation>
    </message>
    <message>
        <source>menu_settings</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>menu_quit</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Quit Varnolt</translation>
    </message>
    <message>
        <source>menu_undo</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Undo</translation>
    </message>
    <message>
        <source>menu_redo</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Redo</translation>
    </message>
    <message>
        <source>menu_delete</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Delete</translation>
    </message>
    <message>
        <source>menu_find</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Find…</translation>
    </message>
    <message>
        <source>menu_find_next</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Find Next</translation>
    </message>
    <message>
        <source>menu_find_previous</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Find Previous</translation>
    </message>
    <message>
        <source>menu_add_key</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Add Key…</translation>
    </message>
    <message>
        <source>menu_project_list</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Project List</translation>
    </message>
    <message>
        <source>menu_parameters</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>menu_varnolt_help</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Varnolt Help</translation>
    </message>
    <message>
        <source>menu_feedback</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Feedback…</translation>
    </message>
    <message>
        <source>menu_check_for_updates</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Check for Updates…</translation>
    </message>
    <message>
        <source>files_not_saved</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>These files could not be saved, so their last edits are not on disk:
%@</translation>
    </message>
    <message>
        <source>yaml_file</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Yaml File</translation>
    </message>
    <message>
        <source>message_configuration_file_verification_failed</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>Configuration file verification failed:%@</translation>
    </message>
    <message>
        <source>message_lproj_folder_not_found</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>The .lproj folder was not found under the folder %@</translation>
    </message>
    <message>
        <source>message_remove_local_not_found</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>No localized version found for %@ language</translation>
    </message>
    <message>
        <source>messagethe_folder_already_exists</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>The folder already exists - %@</translation>
    </message>
    <message>
        <source>open_in_app</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>Open in %@</translation>
    </message>
    <message>
        <source>read_key_value_pair_fail</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>Failed to read key-value pair:%@</translation>
    </message>
    <message>
        <source>strings_file_not_found</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>The .strings file was not found under the folder %@</translation>
    </message>
    <message>
        <source>unrecognized_language_code</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>Unrecognized language code  %@</translation>
    </message>
    <message>
        <source>json_key_has_no_place</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>%@ has no place in the JSON file: its path runs through a text, a number, an object or past the end of a list</translation>
    </message>
    <message>
        <source>json_value_not_boolean</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>%@ is true or false in the JSON file: type true or false</translation>
    </message>
    <message>
        <source>json_value_not_json</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>%@ holds a JSON value in the file: type valid JSON</translation>
    </message>
    <message>
        <source>json_value_not_number</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>%@ is a number in the JSON file: type a number such as 12 or 1.5</translation>
    </message>
    <message>
        <source>language_Base</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Base</translation>
    </message>
    <message>
        <source>language_af</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Afrikaans</translation>
    </message>
    <message>
        <source>language_sq</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Albanian</translation>
    </message>
    <message>
        <source>language_am</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Amharic</translation>
    </message>
    <message>
        <source>language_ar</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Arabic</translation>
    </message>
    <message>
        <source>language_hy</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Armenian</translation>
    </message>
    <message>
        <source>language_az</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Azerbaijani</translation>
    </message>
    <message>
        <source>language_as</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Assamese</translation>
    </message>
    <message>
        <source>language_bm</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Bambara</translation>
    </message>
    <message>
        <source>language_eu</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Basque</translation>
    </message>
    <message>
        <source>language_bn</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Bengali</translation>
    </message>
    <message>
        <source>language_bi</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Bislama</translation>
    </message>
    <message>
        <source>language_bg</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Bulgarian</translation>
    </message>
    <message>
        <source>language_my</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Burmese (Myanmar)</translation>
    </message>
    <message>
        <source>language_be</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Belarusian</translation>
    </message>
    <message>
        <source>language_bs</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Bosnian</translation>
    </message>
    <message>
        <source>language_ca</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Catalan</translation>
    </message>
    <message>
        <source>language_ceb</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Cebuano</translation>
    </message>
    <message>
        <source>language_ny</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Chewa</translation>
    </message>
    <message>
        <source>language_zh-HK</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Chinese (Hong Kong)</translation>
    </message>
    <message>
        <source>language_zh-CN</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Chinese (PRC)</translation>
    </message>
    <message>
        <source>language_zh-Hans</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Chinese (Simplified)</translation>
    </message>
    <message>
        <source>language_zh-Hans-CN</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Chinese (Simplified, China)</translation>
    </message>
    <message>
        <source>language_zh-TW</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Chinese (Taiwan)</translation>
    </message>
    <message>
        <source>language_zh-Hant</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Chinese (Traditional)</translation>
    </message>
    <message>
        <source>language_zh-Hant-HK</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Chinese (Traditional, Hong Kong)</translation>
    </message>
    <message>
        <source>language_zh-Hant-TW</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Chinese (Traditional, Taiwan)</translation>
    </message>
    <message>
        <source>language_chk</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Chuukese</translation>
    </message>
    <message>
        <source>language_hr</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Croatian</translation>
    </message>
    <message>
        <source>language_cs</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Czech</translation>
    </message>
    <message>
        <source>language_co</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Corsican</translation>
    </message>
    <message>
        <source>language_da</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Danish</translation>
    </message>
    <message>
        <source>language_nl</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Dutch</translation>
    </message>
    <message>
        <source>language_doi</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Dogri</translation>
    </message>
    <message>
        <source>language_efi</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Efik</translation>
    </message>
    <message>
        <source>language_en</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>English</translation>
    </message>
    <message>
        <source>language_en-AU</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>English (Australia)</translation>
    </message>
    <message>
        <source>language_en-CA</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>English (Canada)</translation>
    </message>
    <message>
        <source>language_en-IN</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>English (India)</translation>
    </message>
    <message>
        <source>language_en-GB</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>English (UK)</translation>
    </message>
    <message>
        <source>language_en-US</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>English (US)</translation>
    </message>
    <message>
        <source>language_et</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Estonian</translation>
    </message>
    <message>
        <source>language_eo</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Esperanto</translation>
    </message>
    <message>
        <source>language_fat</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Fanti</translation>
    </message>
    <message>
        <source>language_fj</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Fijian</translation>
    </message>
    <message>
        <source>language_fil</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Filipino</translation>
    </message>
    <message>
        <source>language_fi</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Finnish</translation>
    </message>
    <message>
        <source>language_fon</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Fon</translation>
    </message>
    <message>
        <source>language_fr</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>French</translation>
    </message>
    <message>
        <source>language_fy</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Frisian</translation>
    </message>
    <message>
        <source>language_fr-CA</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>French (Canada)</translation>
    </message>
    <message>
        <source>language_fr-FR</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>French (France)</translation>
    </message>
    <message>
        <source>language_ka</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Georgian</translation>
    </message>
    <message>
        <source>language_de</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>German</translation>
    </message>
    <message>
        <source>language_el</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Greek</translation>
    </message>
    <message>
        <source>language_gn</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Guarani</translation>
    </message>
    <message>
        <source>language_gu</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Gujarati</translation>
    </message>
    <message>
        <source>language_gl</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Galician</translation>
    </message>
    <message>
        <source>language_ht</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Haitian Creole</translation>
    </message>
    <message>
        <source>language_he</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Hebrew</translation>
    </message>
    <message>
        <source>language_hil</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Hiligaynon</translation>
    </message>
    <message>
        <source>language_hi</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Hindi</translation>
    </message>
    <message>
        <source>language_hif</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Hindi (Fiji)</translation>
    </message>
    <message>
        <source>language_hmn</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Hmong</translation>
    </message>
    <message>
        <source>language_hu</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Hungarian</translation>
    </message>
    <message>
        <source>language_ha</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Hausa</translation>
    </message>
    <message>
        <source>language_haw</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Hawaiian</translation>
    </message>
    <message>
        <source>language_iba</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Iban</translation>
    </message>
    <message>
        <source>language_is</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Icelandic</translation>
    </message>
    <message>
        <source>language_ig</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Igbo</translation>
    </message>
    <message>
        <source>language_ilo</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Iloko</translation>
    </message>
    <message>
        <source>language_id</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Indonesian</translation>
    </message>
    <message>
        <source>language_it</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Italian</translation>
    </message>
    <message>
        <source>language_ga</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Irish</translation>
    </message>
    <message>
        <source>language_iu</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Inuktitut</translation>
    </message>
    <message>
        <source>language_ja</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Japanese</translation>
    </message>
    <message>
        <source>language_jv</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Javanese</translation>
    </message>
    <message>
        <source>language_kam</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Kamba</translation>
    </message>
    <message>
        <source>language_kn</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Kannada</translation>
    </message>
    <message>
        <source>language_ksw</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Karen (S’gaw)</translation>
    </message>
    <message>
        <source>language_kk</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Kazakh</translation>
    </message>
    <message>
        <source>language_kek</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Kekchí</translation>
    </message>
    <message>
        <source>language_km</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Khmer</translation>
    </message>
    <message>
        <source>language_rw</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Kinyarwanda</translation>
    </message>
    <message>
        <source>language_gil</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Kiribati (Gilbertese)</translation>
    </message>
    <message>
        <source>language_ko</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Korean</translation>
    </message>
    <message>
        <source>language_kos</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Kosraean</translation>
    </message>
    <message>
        <source>language_ckb</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Kurdish (Central)</translation>
    </message>
    <message>
        <source>language_ky</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Kyrgyz</translation>
    </message>
    <message>
        <source>language_ku</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Kurdish</translation>
    </message>
    <message>
        <source>language_la</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Latin</translation>
    </message>
    <message>
        <source>language_lo</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Lao</translation>
    </message>
    <message>
        <source>language_lv</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Latvian</translation>
    </message>
    <message>
        <source>language_ln</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Lingala</translation>
    </message>
    <message>
        <source>language_lt</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Lithuanian</translation>
    </message>
    <message>
        <source>language_lb</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Luxembourgish</translation>
    </message>
    <message>
        <source>language_mk</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Macedonian</translation>
    </message>
    <message>
        <source>language_mg</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Malagasy</translation>
    </message>
    <message>
        <source>language_ms</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Malay</translation>
    </message>
    <message>
        <source>language_ml</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Malayalam</translation>
    </message>
    <message>
        <source>language_mt</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Maltese</translation>
    </message>
    <message>
        <source>language_mh</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Marshallese</translation>
    </message>
    <message>
        <source>language_mn</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Mongolian</translation>
    </message>
    <message>
        <source>language_mr</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Marathi</translation>
    </message>
    <message>
        <source>language_mi</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Maori</translation>
    </message>
    <message>
        <source>language_nv</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Navajo</translation>
    </message>
    <message>
        <source>language_ne</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Nepali</translation>
    </message>
    <message>
        <source>language_cag</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Nivaclé</translation>
    </message>
    <message>
        <source>language_no</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Norwegian</translation>
    </message>
    <message>
        <source>language_nb</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Norwegian Bokmål</translation>
    </message>
    <message>
        <source>language_or</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Odia</translation>
    </message>
    <message>
        <source>language_pau</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Palauan</translation>
    </message>
    <message>
        <source>language_fa</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Persian (Farsi)</translation>
    </message>
    <message>
        <source>language_pon</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Pohnpeian</translation>
    </message>
    <message>
        <source>language_pl</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Polish</translation>
    </message>
    <message>
        <source>language_pt</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Portuguese</translation>
    </message>
    <message>
        <source>language_pt-BR</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Portuguese (Brazil)</translation>
    </message>
    <message>
        <source>language_pt-PT</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Portuguese (Portugal)</translation>
    </message>
    <message>
        <source>language_pa</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Punjabi</translation>
    </message>
    <message>
        <source>language_ps</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Pashto</translation>
    </message>
    <message>
        <source>language_ro</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Romanian</translation>
    </message>
    <message>
        <source>language_ru</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Russian</translation>
    </message>
    <message>
        <source>language_sm</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Samoan</translation>
    </message>
    <message>
        <source>language_sr</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Serbian</translation>
    </message>
    <message>
        <source>language_sn</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Shona</translation>
    </message>
    <message>
        <source>language_si</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Sinhala</translation>
    </message>
    <message>
        <source>language_sk</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Slovak</translation>
    </message>
    <message>
        <source>language_sl</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Slovenian</translation>
    </message>
    <message>
        <source>language_st</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Sotho (Southern)</translation>
    </message>
    <message>
        <source>language_es</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Spanish</translation>
    </message>
    <message>
        <source>language_es-419</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Spanish (Latin America)</translation>
    </message>
    <message>
        <source>language_es-MX</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Spanish (Mexico)</translation>
    </message>
    <message>
        <source>language_es-ES</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Spanish (Spain)</translation>
    </message>
    <message>
        <source>language_es-US</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Spanish (US)</translation>
    </message>
    <message>
        <source>language_sw</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Swahili</translation>
    </message>
    <message>
        <source>language_ss</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Swati</translation>
    </message>
    <message>
        <source>language_sv</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Swedish</translation>
    </message>
    <message>
        <source>language_gd</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Scottish Gaelic</translation>
    </message>
    <message>
        <source>language_so</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Somali</translation>
    </message>
    <message>
        <source>language_sd</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Sindhi</translation>
    </message>
    <message>
        <source>language_su</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Sundanese</translation>
    </message>
    <message>
        <source>language_tl</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Tagalog</translation>
    </message>
    <message>
        <source>language_ty</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Tahitian</translation>
    </message>
    <message>
        <source>language_ta</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Tamil</translation>
    </message>
    <message>
        <source>language_te</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Telugu</translation>
    </message>
    <message>
        <source>language_th</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Thai</translation>
    </message>
    <message>
        <source>language_tpi</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Tok Pisin</translation>
    </message>
    <message>
        <source>language_to</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Tongan</translation>
    </message>
    <message>
        <source>language_lua</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Tshiluba</translation>
    </message>
    <message>
        <source>language_tn</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Tswana</translation>
    </message>
    <message>
        <source>language_tr</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Turkish</translation>
    </message>
    <message>
        <source>language_tw</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Twi</translation>
    </message>
    <message>
        <source>language_tg</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Tajik</translation>
    </message>
    <message>
        <source>language_ti</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Tigrinya</translation>
    </message>
    <message>
        <source>language_uk</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Ukrainian</translation>
    </message>
    <message>
        <source>language_ur</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Urdu</translation>
    </message>
    <message>
        <source>language_uz</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Uzbek</translation>
    </message>
    <message>
        <source>language_vi</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Vietnamese</translation>
    </message>
    <message>
        <source>language_cy</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Welsh</translation>
    </message>
    <message>
        <source>language_xh</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Xhosa</translation>
    </message>
    <message>
        <source>language_yap</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Yapese</translation>
    </message>
    <message>
        <source>language_yo</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Yoruba</translation>
    </message>
    <message>
        <source>language_yi</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Yiddish</translation>
    </message>
    <message>
        <source>language_zu</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Zulu</translation>
    </message>
    <message>
        <source>alert_suppression</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Do not show this message again</translation>
    </message>
    <message>
        <source>find_done</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Done</translation>
    </message>
    <message>
        <source>find_previous</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Previous match</translation>
    </message>
    <message>
        <source>find_next</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Next match</translation>
    </message>
    <message>
        <source>message_must_be_a_subfolder_of_the_project</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>The folder must be inside the project&apos;s folder.</translation>
    </message>
    <message>
        <source>message_subfolder_suggestion</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Choose a folder inside the project, then try again.</translation>
    </message>
    <message>
        <source>message_source_language_not_in_group</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>The source language is not a language of this group, so the key would have no value</translation>
    </message>
    <message>
        <source>tray_show_window</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Show Window</translation>
    </message>
    <message>
        <source>tray_settings</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>tray_quit</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Quit Varnolt</translation>
    </message>
    <message>
        <source>launch_at_login_failed</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Start at login could not be changed</translation>
    </message>
    <message>
        <source>account_tab_chat</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Chat Service</translation>
    </message>
    <message>
        <source>account_tab_hosted</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Varnolt Account</translation>
    </message>
    <message>
        <source>chat_host</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Host</translation>
    </message>
    <message>
        <source>chat_host_placeholder</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>https://api.openai.com</translation>
    </message>
    <message>
        <source>chat_api_key</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>API Key</translation>
    </message>
    <message>
        <source>keychain_write_failed</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>The keychain did not save %@</translation>
    </message>
    <message>
        <source>keychain_memory_only</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>No keychain is available: the chat service&apos;s host and key are kept only until Varnolt quits.</translation>
    </message>
    <message>
        <source>hosted_not_configured</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>No account service is configured, so signing up and signing in are not available.</translation>
    </message>
    <message>
        <source>hosted_insecure_url</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>The account service&apos;s address must be an https address: %@</translation>
    </message>
    <message>
        <source>sign_in_with</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Or continue with</translation>
    </message>
    <message>
        <source>language_folders_unrecognised</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>Language folders not read, as their language is not one Varnolt offers: %@</translation>
    </message>
    <message>
        <source>language_folders_nothing_found</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>No language folder with localization files in %@</translation>
    </message>
    <message>
        <source>language_folders_repeated</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>Language folders that repeat a language: %@</translation>
    </message>
    <message>
        <source>language_folders_read_as_another</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>Language folders read as another folder&apos;s language: %@</translation>
    </message>
    <message>
        <source>language_folders_left_in_place</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>Left in place, as they repeat the language: %@</translation>
    </message>
    <message>
        <source>language_change_adding</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>adding %@</translation>
    </message>
    <message>
        <source>language_change_removing</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>removing %@</translation>
    </message>
    <message>
        <source>language_folder_left_out</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>%@ left out</translation>
    </message>
    <message>
        <source>language_folder_is_read</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>%@ is read</translation>
    </message>
    <message>
        <source>xcode_group_holds_itself</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>A group of the project file holds itself: %@</translation>
    </message>
    <message>
        <source>xcode_group_cycle_left_out</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>left out, as they lie only inside it: %@</translation>
    </message>
    <message>
        <source>save_conflict</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>Another program changed entries of %@ while you edited them here.</translation>
    </message>
    <message>
        <source>save_conflict_detail</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>The file keeps its values for now and your cells stay marked. Keep your values (they are saved now) or use the file&apos;s?</translation>
    </message>
    <message>
        <source>save_conflict_keep_mine</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Keep Mine</translation>
    </message>
    <message>
        <source>save_conflict_take_file</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Use the File&apos;s</translation>
    </message>
    <message>
        <source>save_conflict_cell</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Another program changed this entry in the file too. Your value is not saved yet.</translation>
    </message>
    <message>
        <source>file_deleted_outside</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>Another program deleted %@ while it had edits waiting to be saved.</translation>
    </message>
    <message>
        <source>file_deleted_detail</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Its edits are still in the table. Write the whole file again from the table, or drop its edits?</translation>
    </message>
    <message>
        <source>file_deleted_write_again</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Write the File Again</translation>
    </message>
    <message>
        <source>file_deleted_drop_edits</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Drop Its Edits</translation>
    </message>
    <message>
        <source>quit_save_conflicts</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>Another program changed entries you edited in these files:
%@</translation>
    </message>
    <message>
        <source>quit_deleted_files</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>Another program deleted these files while they had edits waiting:
%@</translation>
    </message>
    <message>
        <source>quit_writing</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>Saving before quitting: %@</translation>
    </message>
    <message>
        <source>quit_still_writing</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>These files have not finished saving; the disk does not answer:
%@</translation>
    </message>
    <message>
        <source>quit_still_writing_detail</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Wait for them, or quit now and leave them as they are on disk?</translation>
    </message>
    <message>
        <source>quit_wait</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Wait</translation>
    </message>
    <message>
        <source>quit_without_them</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Quit Without Them</translation>
    </message>
    <message>
        <source>quit_held_not_written</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>These files were left as they are on disk: another program changed or deleted them while they had edits waiting, and those edits need your answer:
%@</translation>
    </message>
    <message>
        <source>quit_language_changes_not_started</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>These language changes were not started, as the program quits:
%@</translation>
    </message>
    <message>
        <source>translate_answer_markup_broken</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>The translation&apos;s markup is not well-formed, so it was not written.</translation>
    </message>
    <message>
        <source>translate_answer_markup_changed</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>The translation does not keep the source&apos;s markup, so it was not written.</translation>
    </message>
    <message>
        <source>translate_answer_placeholder_lost</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>The translation drops or changes the placeholder %@, so it was not written.</translation>
    </message>
    <message>
        <source>translate_answer_placeholder_added</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>The translation adds the placeholder %@, which the source does not have, so it was not written.</translation>
    </message>
    <message>
        <source>account_tab_baidu</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Baidu</translation>
    </message>
    <message>
        <source>account_tab_google</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Google Cloud</translation>
    </message>
    <message>
        <source>baidu_app_id</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>App ID</translation>
    </message>
    <message>
        <source>baidu_app_secret</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Secret Key</translation>
    </message>
    <message>
        <source>google_email</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Service Account</translation>
    </message>
    <message>
        <source>google_project_id</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Project ID</translation>
    </message>
    <message>
        <source>google_key_id</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Key ID</translation>
    </message>
    <message>
        <source>google_private_key</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Private Key</translation>
    </message>
    <message>
        <source>google_choose_key_file</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Choose Key File…</translation>
    </message>
    <message>
        <source>google_key_file_unreadable</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>This file holds no service-account key: %@</translation>
    </message>
    <message>
        <source>account_check</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Check Account</translation>
    </message>
    <message>
        <source>account_checking</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Checking…</translation>
    </message>
    <message>
        <source>account_check_ok</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>The account works.</translation>
    </message>
    <message>
        <source>account_check_failed</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>The account does not work: %@</translation>
    </message>
    <message>
        <source>account_check_incomplete</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Fill in every field first.</translation>
    </message>
    <message>
        <source>web_keychain_memory_only</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>No keychain is available: these keys are kept only until Varnolt quits.</translation>
    </message>
    <message>
        <source>engine_chat</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Chat Model</translation>
    </message>
    <message>
        <source>engine_google</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Google Cloud Translation</translation>
    </message>
    <message>
        <source>engine_baidu</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Baidu Translate</translation>
    </message>
    <message>
        <source>engine_not_set_up</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>%@ (set it up under Settings › Account first)</translation>
    </message>
    <message>
        <source>json_key_repeated</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>The file names %@ more than once: it opens read-only until that is fixed in the file</translation>
    </message>
    <message>
        <source>file_read_only</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>%@ opens read-only</translation>
    </message>
    <message>
        <source>cell_untranslatable</source>
        <extracomment>Write a percent sign as %%.</extracomment>
        <translation>Marked translatable=&quot;false&quot;: this text is edited in the default language only</translation>
    </message>
    <message>
        <source>cell_language_being_removed</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>%@ is being removed from the project: its cells take no edit</translation>
    </message>
    <message>
        <source>answer_open_question_first</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>Answer the open question about %@ first</translation>
    </message>
    <message>
        <source>cell_shape_plural</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>%@ holds this entry as plural forms: edit its rows</translation>
    </message>
    <message>
        <source>cell_shape_device</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>%@ holds this entry as device forms: edit its rows</translation>
    </message>
    <message>
        <source>cell_shape_plain</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>%@ holds this entry as one plain value: edit its row</translation>
    </message>
    <message>
        <source>shape_held_plural</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>%@ holds this entry as plural forms</translation>
    </message>
    <message>
        <source>shape_held_device</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>%@ holds this entry as device forms</translation>
    </message>
    <message>
        <source>shape_held_plain</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>%@ holds this entry as one plain value</translation>
    </message>
    <message>
        <source>group_files_missing</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>%@ files of this group are missing:</translation>
    </message>
    <message>
        <source>and_more_files</source>
        <extracomment>Keep exactly one %@ (the value); write any other percent sign as %%.</extracomment>
        <translation>and %@ more</translation>
    </message>
</context>
</TS>
